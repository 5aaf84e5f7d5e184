#include "platform/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

namespace {

struct byte_classes {
    std::array<int, 256> alpha{}, space{}, digit{}, upper{}, lower{};
    bool operator==(const byte_classes&) const = default;
};

byte_classes classes_now() {
    byte_classes c;
    for (int b = 0; b < 256; ++b) {
        c.alpha[b] = std::isalpha(b) != 0;
        c.space[b] = std::isspace(b) != 0;
        c.digit[b] = std::isdigit(b) != 0;
        c.upper[b] = std::toupper(b);
        c.lower[b] = std::tolower(b);
    }
    return c;
}

#ifndef _WIN32
// Sets one variable for the test's length and puts the old value back.
class scoped_variable {
public:
    scoped_variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~scoped_variable() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};
#endif

// Skipping the load for C.UTF-8 is only sound while C.UTF-8 classes every
// byte as the C locale does; checked on the machine the tests run on.
TEST(EnvironmentCtype, CUtf8ClassesEveryByteAsTheCLocale) {
    std::setlocale(LC_CTYPE, "C");
    const byte_classes c_locale = classes_now();
    for (const char* name : {"C.UTF-8", "C.utf8"}) {
        if (std::setlocale(LC_CTYPE, name) == nullptr) continue;
        EXPECT_TRUE(classes_now() == c_locale) << name;
    }
    std::setlocale(LC_CTYPE, "C");
}

#ifndef _WIN32
TEST(EnvironmentCtype, FollowsTheEnvironmentWhereItMatters) {
    scoped_variable all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr);
    const std::string current = [] {
        std::setlocale(LC_CTYPE, "C");
        return std::string(std::setlocale(LC_CTYPE, nullptr));
    }();
    ASSERT_EQ(current, "C");
    {
        // The C locale and C.UTF-8 leave the classes as they are.
        scoped_variable lang("LANG", "C.UTF-8");
        platform::use_environment_ctype();
        EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), "C");
    }
    {
        // Any other name is loaded (or, where it is missing, the C locale stays).
        scoped_variable lang("LANG", "C.UTF-8"), by_category("LC_CTYPE", "POSIX");
        std::setlocale(LC_CTYPE, "C.UTF-8");
        platform::use_environment_ctype();   // classes not the C locale's: loaded as the environment says
        EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), "C");
    }
    std::setlocale(LC_CTYPE, "C");
}
#endif

}  // namespace
