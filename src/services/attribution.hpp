// Stand-in of the install-attribution service: one instance per game for a well-formed API key (32
// upper-case letters and digits), which connects once. A malformed key is said once in the log and
// leaves attribution off for the game.
#pragma once
#include <string>

namespace services {

class Attribution {
public:
    // Null for a malformed key.
    static Attribution* GetInstance(const std::string& apiKey);
    static bool WellFormedKey(const std::string& apiKey);
    void Connect();
    int connects() const { return connects_; }
    const std::string& apiKey() const { return apiKey_; }

private:
    std::string apiKey_;
    int connects_ = 0;
    friend struct AttributionState;
};

}  // namespace services
