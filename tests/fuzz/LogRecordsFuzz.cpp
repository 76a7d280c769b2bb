// Bytes of a log file through the decoder and the record splitter: nothing is lost (every record's parts
// appear in the decoded text, in order), and a record written by BuildLogRecord reads back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "foundation/LogRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string decoded = foundation::DecodeLogBytes(bytes);
    std::size_t at = 0;
    for (const auto& record : foundation::ParseLogRecords(decoded)) {
        for (const std::string* part : {&record.Time, &record.Message, &record.StackTrace}) {
            if (part->empty()) continue;
            const auto found = decoded.find(*part, at);
            if (found == std::string::npos) fuzzcheck::Broken("record text not in the decoded text", *part);
            at = found + part->size();
        }
    }
    // The input as one message: a record built around it splits back into that message.
    const std::string message(decoded.substr(0, decoded.find('\n')));
    const std::string built = foundation::BuildLogRecord("2027-01-01T00:00:00+00:00", engine::LogType::Warning,
                                                         message, "");
    const auto back = foundation::ParseLogRecords(built);
    if (back.size() != 1 || back[0].Type != "Warning" || back[0].Message != message || !back[0].StackTrace.empty())
        fuzzcheck::Broken("built record does not read back", built);
    return 0;
}
