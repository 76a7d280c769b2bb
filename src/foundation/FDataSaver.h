#pragma once
// FDataSaver: files under one root folder (the persistent-data folder once log capture runs): the log
// files' append and scrambler, raw byte append, and small JSON data files of the game.
// Threads: any thread. The root folder is shared under a lock; writes to one file from two threads at once
// are not ordered (the log saver writes from one thread at a time).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/JsonText.h"
#include "foundation/FDebug.h"

class FDataSaver {
public:
    // Added to every UTF-16 code unit by Encode and taken off by Decode (modulo 2^16).
    static constexpr char16_t kScrambleShift = 7;

    static void Init(std::string persistentDataPath);
    // The root folder; "" while none is set.
    static std::string RootFolder();

    // Appends the lines, joined and scrambled, to <root>/flogs/<dataFileName>.txt (UTF-8, no BOM).
    // Folder creation errors pass to the caller; append errors are logged as two warnings.
    static void saveLogData(const std::vector<std::string>& dataToSave, const std::string& dataFileName);

    // Encode shifts every UTF-16 unit up, Decode shifts it back: Decode(Encode(t)) == t for every text.
    // A shifted unit that is a lone surrogate is kept in the returned text as its three-byte form (as
    // UTF-8 would write it were surrogates allowed); a file write stores such units as U+FFFD.
    static std::string Encode(std::string_view str);
    static std::string Decode(std::string_view str);
    // Encode, producing valid UTF-8 (lone surrogates as U+FFFD): the bytes a log file holds.
    static std::string EncodeForFile(std::string_view str);

    // Appends all bytes to the file at path, creating it when missing. Errors throw.
    static void AppendAllBytes(const std::string& path, std::span<const std::uint8_t> bytes);

    // Writes <root>/data/<dataFileName>.txt: the value's indented JSON text, every non-ASCII UTF-16 unit
    // stored as '?'. JSON conversion, folder creation and a bad name or missing root throw; write
    // failures are logged as warnings.
    template <class T>
    static void saveData(const T& dataToSave, const std::string& dataFileName) {
        const std::string path = DataPath(dataFileName);
        const std::string text = JsonFor<T>(dataToSave).dump(4);
        WriteDataFile(path, ToAscii(text));
    }

    // The value saved under the name, or T{} when the folder or file is missing or cannot be read.
    // Text that is not valid JSON for T throws.
    template <class T>
    static T loadData(const std::string& dataFileName) {
        std::string text;
        if (!ReadDataFile(DataPath(dataFileName), text)) return T{};
        return common::ParseJson<JsonFor<T>>(text).template get<T>();
    }

    static bool deleteData(const std::string& dataFileName);

    // Path of a data file; throws when no root folder is set or the name is not a plain file name.
    static std::string DataPath(const std::string& dataFileName);
    // The path with every "/" replaced by "\", as messages show it.
    static std::string DisplayPath(std::string path);
    // Every byte above 127 of the text's UTF-8, read as UTF-16 units, becomes '?'.
    static std::string ToAscii(std::string_view utf8);

private:
    // Ordered JSON for records that map to it, else the plain JSON type their mapping was written for.
    template <class T>
    using JsonFor = std::conditional_t<std::is_constructible_v<nlohmann::ordered_json, const T&>,
                                       nlohmann::ordered_json, nlohmann::json>;

    static void WriteDataFile(const std::string& path, const std::string& asciiText);
    static bool ReadDataFile(const std::string& path, std::string& asciiText);
};
