/*
 * Looks up the class named by the first argument in a registry filled before main runs, creates
 * one instance and returns QtTest's failure count as the exit code.
 */
#include "tests/feeder/TestMain.h"

#include "shared/ComScope.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

std::map<std::string, TestFactory>& testClasses()
{
    // Created on first use, so registrations from several source files work in whatever order
    // their static objects are initialized.
    static std::map<std::string, TestFactory> classes;
    return classes;
}

int main(int argc, char** argv)
{
    const sharedvideo::ComScope com(COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    QApplication application(argc, argv);
    if (argc < 2 || !testClasses().count(argv[1])) {
        std::fprintf(stderr, "usage: %s TESTCLASS [QtTest options]\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<QObject> test(testClasses()[argv[1]]());
    // The class name is left out, since QtTest would take it for the name of a test function.
    std::vector<char*> arguments{argv[0]};
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    const int failures = QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
    return failures;
}
