// Test support: environment variables set for one test and put back after.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// Remembers the named variables and restores them (set or unset) when the
// object goes away; in between the test sets and unsets them freely.
class TestEnvironment {
public:
    explicit TestEnvironment(const std::vector<std::string> &names) {
        for (const std::string &name : names) {
            const char *value = getenv(name.c_str());
            m_saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
    }
    ~TestEnvironment() {
        for (const Saved &s : m_saved) {
            if (s.set) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
    }
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    // Sets name to value, or unsets it when value is null.
    static void set(const char *name, const char *value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Saved> m_saved;  // the variables as they were
};
