// lantern-content: builds content sets (bundles, catalogs, settings) and makes catalog signing keys.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "common/CommandLine.h"
#include "platform/content/ContentBuilder.h"
#include "platform/content/Files.h"

using namespace platform::content;

int main(int argc, char** argv) {
    CLI::App app{"Builds content sets for the Lantern client and signs their catalogs.", "lantern-content"};
    app.require_subcommand(1);

    BuildOptions options;
    std::string keyPath;
    std::vector<std::string> vars;
    auto* build = app.add_subcommand("build", "Build the runtime path and the CDN folder from a manifest");
    build->add_option("--manifest", options.manifestPath, "Manifest (JSON)")->required();
    build->add_option("--out", options.outDir, "Output folder (gets runtime/ and cdn/<platform>/)")->required();
    build->add_option("--version", options.version, "Online content version carried by the catalog names")->required();
    build->add_option("--remote-prefix", options.remotePrefix, "Placeholder prefix of remote load paths")->required();
    build->add_option("--platform", options.platformFolder, "Platform folder in the CDN output")->capture_default_str();
    build->add_option("--sign", keyPath, "Ed25519 private key (PEM) to sign the catalogs with");
    build->add_option("--var", vars, "NAME=VALUE for ${NAME} in manifest file paths")
        ->check(CLI::Validator(
            [](std::string& v) {
                auto eq = v.find('=');
                return eq == std::string::npos || eq == 0 ? fmt::format("'{}' is not NAME=VALUE", v) : std::string();
            },
            "NAME=VALUE"));

    std::string keyBase;
    auto* keygen = app.add_subcommand("keygen", "Make an Ed25519 key pair: <out>.key (private) and <out>.pub");
    keygen->add_option("--out", keyBase, "Base path of the key files")->required();

    if (auto code = common::ParseCommandLine(app, argc, argv)) return *code;
    return common::RunProgram(app.get_name(), [&] {
        if (*build) {
            for (const auto& v : vars) {
                auto eq = v.find('=');
                options.vars[v.substr(0, eq)] = v.substr(eq + 1);
            }
            if (!keyPath.empty()) options.signingKeyPem = ReadWholeFile(keyPath);
            BuildResult r = BuildContent(options);
            std::size_t remote = 0;
            for (const auto& b : r.catalog.bundles) remote += b.remote ? 1 : 0;
            fmt::print("catalog '{}' version {}: {} bundles ({} remote), {} assets, {} scenes{}\n", r.catalog.id,
                       r.catalog.version, r.catalog.bundles.size(), remote, r.catalog.assets.size(),
                       r.catalog.scenes.size(), options.signingKeyPem ? ", signed" : "");
            fmt::print("runtime path: {}\ncdn folder:   {}\n", r.runtimeDir, r.cdnDir);
        } else if (*keygen) {
            std::string pub = WriteSigningKey(keyBase);
            fmt::print("private key: {}.key\npublic key:  {}.pub ({})\n", keyBase, keyBase, pub);
        }
        return common::kExitOk;
    });
}
