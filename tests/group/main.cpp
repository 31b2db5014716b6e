// The main of a folder's group executable: runs one of its tests, named by the first argument or by the name the
// executable was started under (tests/bin/tst_x is a link to the group), with the remaining arguments given to it.

#include "support/testmain.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

std::map<std::string, testgroup::TestMain> &tests()
{
    static std::map<std::string, testgroup::TestMain> all;
    return all;
}

std::string baseName(const char *path)
{
    std::string name(path);
    const auto slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

int testgroup::add(const char *sourceFile, TestMain run)
{
    tests()[baseName(sourceFile)] = run;
    return 0;
}

int main(int argc, char *argv[])
{
    auto found = tests().find(baseName(argv[0]));
    if (found == tests().end() && argc > 1) {
        found = tests().find(argv[1]);
        if (found != tests().end()) {
            // The test sees its name where a test executable's path would be.
            argv[1] = argv[0];
            ++argv;
            --argc;
        }
    }
    if (found == tests().end()) {
        std::fprintf(stderr, "usage: %s TEST [test arguments]\ntests:", argv[0]);
        for (const auto &test : tests())
            std::fprintf(stderr, " %s", test.first.c_str());
        std::fputc('\n', stderr);
        return 2;
    }
    // Each test keeps its own application name, and with it its own test-mode settings and data folders, as when it
    // was an executable of its own; tests of one group run side by side.
    QCoreApplication::setApplicationName(QString::fromStdString(found->first));
    return found->second(argc, argv);
}
