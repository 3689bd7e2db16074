// The data directory: where it defaults to, user-only permissions, and clear errors.
#include "engine/platform/data_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/engine_support.hpp"

namespace {

using ::testing::HasSubstr;

// Returns 0 when the path cannot be read. The mask keeps the sticky bit as well as the
// permissions, which the 01777 case needs. Links are followed, so the result describes the target.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets or clears an environment variable for one test and puts the old value back.
class EnvOverride {
public:
    // A null value removes the variable, while an empty string sets it to empty; the tests need
    // both. Only the pointer to the name is kept, so it must outlive the object, as a literal
    // does.
    EnvOverride(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the buffer from getenv may change once the variable is
        // set.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable did not exist, so the destructor removes it instead of leaving it
    // set to an empty string.
    std::optional<std::string> old_;
};

TEST(DataDir, DefaultPrefersXdgDataHomeThenHome) {
    {
        // Each case has its own block, so the old values are back before the next one begins.
        EnvOverride xdg("XDG_DATA_HOME", "/x/data");
        EnvOverride home("HOME", "/h");
        EXPECT_EQ(engine::defaultDataDir(), "/x/data/oxbrine");
    }
    {
        // An empty XDG_DATA_HOME counts as not set, so the choice falls to HOME.
        EnvOverride xdg("XDG_DATA_HOME", "");
        EnvOverride home("HOME", "/h");
        EXPECT_EQ(engine::defaultDataDir(), "/h/.local/share/oxbrine");
    }
    {
        EnvOverride xdg("XDG_DATA_HOME", nullptr);
        EnvOverride home("HOME", nullptr);
        // With neither variable, the result is a path relative to the working directory.
        EXPECT_EQ(engine::defaultDataDir(), ".oxbrine");
    }
}

TEST(DataDir, IsCreatedWithItsMissingParentsForTheUserOnly) {
    coretest::ScratchDir scratch;
    // None of the three levels exists yet. The parents that are created on the way must be private
    // too, not only the last one.
    const std::string dir = scratch / "a/b/data";
    std::string error;
    ASSERT_TRUE(engine::prepareDataDir(dir, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(isDirectory(dir));
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(scratch / "a/b"), 0700u);
    EXPECT_EQ(modeOf(scratch / "a"), 0700u);
}

TEST(DataDir, ExistingDirectoryIsAcceptedAsItIsWithAWarningWhenOthersMayReadIt) {
    coretest::ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    // Readable by others, shared like /tmp, and private. Only the private one may pass without a
    // warning, even though its parent here is open to others.
    for (const unsigned mode : {0755u, 01777u, 0700u}) {
        SCOPED_TRACE(mode);
        const std::string dir = scratch / ("existing" + std::to_string(mode));
        // The umask can take bits away from mkdir, so the exact mode is set in a separate step.
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ::chmod(dir.c_str(), mode);
        // Through a link as well: the directory it points to is not changed either.
        const std::string link = dir + "-link";
        ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);
        for (const std::string& path : {dir, link}) {
            std::string error, warning;
            EXPECT_TRUE(engine::prepareDataDir(path, error, &warning)) << error;
            EXPECT_EQ(modeOf(dir), mode) << "a shared folder such as /tmp keeps its mode";
            if (mode == 0700u) {
                EXPECT_TRUE(warning.empty()) << warning;
            } else {
                // The warning must name the path as the caller gave it, so for the link it is the
                // link's name and not its target.
                EXPECT_THAT(warning, HasSubstr(path));
                EXPECT_EQ(warning.find('\n'), std::string::npos);
            }
        }
    }
    EXPECT_EQ(modeOf(scratch.path()), 0755u) << "an existing parent keeps its mode";
}

TEST(DataDir, PathUnderAFileFailsWithAReasonNamingThePath) {
    coretest::ScratchDir scratch;
    scratch.write("plain", "not a directory");
    const unsigned fileMode = modeOf(scratch / "plain");
    // The file is once a parent on the way and once the requested directory itself.
    for (const std::string& dir : {scratch / "plain/data", scratch / "plain"}) {
        SCOPED_TRACE(dir);
        std::string error;
        EXPECT_FALSE(engine::prepareDataDir(dir, error));
        EXPECT_THAT(error, HasSubstr(dir));
        // The first letter is left out so that both "Not" and "not" match.
        EXPECT_THAT(error, HasSubstr("ot a directory"));
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    EXPECT_EQ(modeOf(scratch / "plain"), fileMode) << "the file is left alone";
}

TEST(DataDir, UnwritableDirectoryIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
    coretest::ScratchDir scratch;
    const std::string locked = scratch / "locked";
    // Mode 0500 lets the owner list and enter the directory but not create anything in it, so
    // making the data directory inside must fail.
    ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
    std::string error;
    EXPECT_FALSE(engine::prepareDataDir(locked + "/data", error));
    EXPECT_THAT(error, HasSubstr(locked));
    ::chmod(locked.c_str(), 0700);
}

}  // namespace
