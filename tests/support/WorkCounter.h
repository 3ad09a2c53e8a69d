#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// How much work a piece of code does, for the tests that its cost must grow with its input
// alone.
namespace WorkCounter {

// The instructions the calling thread runs in work, where the system lets them be counted: a
// measure of the work done that, unlike time, does not depend on what else the machine does.
// Runs work either way.
std::optional<quint64> instructions(const std::function<void()>& work);

// The least thread CPU time, in nanoseconds, that work takes in a few runs: where no counter
// of instructions is to be had, the least of several times is the one least disturbed by what
// else the machine does.
quint64 leastCpuTime(const std::function<void()>& work);

} // namespace WorkCounter
