// Stand-in of the install-attribution service: one instance per game, which connects once.
#pragma once

namespace services {

class Tenjin {
public:
    static Tenjin& GetInstance();
    void Connect() { ++connects_; }
    int connects() const { return connects_; }

private:
    int connects_ = 0;
};

}  // namespace services
