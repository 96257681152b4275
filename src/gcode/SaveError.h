// The error a failed "Salva Gcode" raises: it names the file and the reason.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pigmenta {

class SaveError : public std::runtime_error {
public:
    // The message reads: Impossibile salvare "<file>": <reason>
    SaveError(const std::filesystem::path& file, const std::string& reason)
        : std::runtime_error("Impossibile salvare \"" + file.string() + "\": " + reason),
          file_(file),
          reason_(reason) {}

    const std::filesystem::path& file() const noexcept { return file_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::filesystem::path file_;
    std::string reason_;
};

}  // namespace pigmenta
