#pragma once
// Helpers shared by the harnesses: the fuzzer's bytes as text, or as a list of arguments
// (one per line).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gyro::fuzz {

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Lines of the input, at most `limit` of them.
inline std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size,
                                      std::size_t limit = 24) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < size && lines.size() < limit; ++i) {
        if (data[i] == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() && lines.size() < limit) lines.push_back(current);
    return lines;
}

// Stops the harness with a finding when a property that must hold does not.
inline void Check(bool property) {
    if (!property) __builtin_trap();
}

}  // namespace gyro::fuzz
