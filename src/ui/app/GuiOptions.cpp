#include "ui/app/GuiOptions.h"

#include <charconv>

#include "app/RateProfileText.h"

namespace gyro::ui {

GuiOptions ParseGuiOptions(const std::vector<std::string>& arguments) {
    GuiOptions result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                result.error = a + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (a == "--simulate") {
            result.stack.simulate = true;
        } else if (a == "--sim-reset") {
            result.stack.simReset = true;
        } else if (a == "--sim-state") {
            if (!value(text)) break;
            result.stack.simStateFile = text;
        } else if (a == "--seed") {
            if (!value(text)) break;
            std::uint64_t seed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (error != std::errc{} || end != text.data() + text.size()) {
                result.error = "--seed needs a whole number, not \"" + text + "\"";
                break;
            }
            result.stack.seed = seed;
        } else if (a == "--sim-rate") {
            if (!value(text)) break;
            if (!app::ParseRateProfile(text, result.stack.simProfile, result.error)) break;
        } else if (a == "--help" || a == "-h") {
            result.help = true;
        } else {
            result.error = "unknown option \"" + a + "\"";
            break;
        }
    }
    return result;
}

}  // namespace gyro::ui
