// The line protocol between the timing program that drives the turns and the
// one that serves frames of another plug-in file (under Wine, the 32-bit
// quenfel.auf). Commands, one a line:
//
//   scenario N   set up kScenarios[N]
//   frame        copy its picture in, untimed, and run func_proc, timed
//   digests      of the picture and of the last frame's result
//   quit
//
// Each answer is one line that starts with kAnswerTag, so that anything else
// a runtime or Wine may write to the same stdout can be told apart:
//
//   TAG ready COUNT PLATFORM PLUGIN   on start: its scenario count, windows
//                                     or native, its plug-in file
//   TAG scenario NAME                 set up
//   TAG ms MILLISECONDS               func_proc's time
//   TAG digests PICTURE RESULT        16 hex digits each
//   TAG error MESSAGE                 and then it exits
#pragma once

#include <optional>
#include <string>

#include "bench/scenario_host.h"

inline constexpr const char *kAnswerTag = "@quenfel-timing";

struct Answer {
    std::string kind;  // the word after the tag
    std::string rest;  // the rest of the line after one space
};

std::string answer_line(const std::string &kind, const std::string &rest);
// nullopt for a line that is not an answer.
std::optional<Answer> parse_answer(const std::string &line);

std::string format_digests(const Digests &d);
std::optional<Digests> parse_digests(const std::string &text);
