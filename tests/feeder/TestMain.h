// One QtTest program, several test classes: the first argument names the
// class to run, the rest goes to QtTest. COM is ready for the multithreaded
// apartment, as in the feeder.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <string>

using TestFactory = std::function<QObject*()>;
std::map<std::string, TestFactory>& testClasses();

struct TestClassRegistration
{
    TestClassRegistration(const char* name, TestFactory factory) { testClasses()[name] = std::move(factory); }
};

#define VELT_REGISTER_TEST(Class) static TestClassRegistration registration##Class(#Class, [] { return new Class; })
