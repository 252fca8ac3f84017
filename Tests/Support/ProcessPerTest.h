#pragma once
// For a test program whose tests each need a fresh process (the managed runtime starts once per
// process and cannot start again after its clean-up). Set before main (from a static
// initialiser), it makes the program, when run whole or with a filter that selects several tests,
// run each of those tests in a process of its own and report their results together; a run of one
// test, a test listing or a death-test child stays in one process, as ctest and the death tests run it.
extern bool g_EachTestOwnsItsProcess;
