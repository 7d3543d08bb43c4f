#pragma once
// Puts this process's numbers in a decimal-comma locale (de_DE.UTF-8, built with localedef
// in a temporary folder) for as long as it lives; the C locale comes back after. `ok()` is
// false where the machine cannot build the locale.

#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <string>

namespace gyro::ui::testing {

class CommaLocale {
  public:
    CommaLocale() {
        if (!folder_.isValid()) return;
        const std::string path = folder_.path().toStdString();
        const std::string make =
            "localedef -i de_DE -f UTF-8 '" + path + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        setenv("LOCPATH", path.c_str(), 1);
        ok_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool ok() const { return ok_; }

  private:
    QTemporaryDir folder_;
    bool ok_ = false;
};

}  // namespace gyro::ui::testing
