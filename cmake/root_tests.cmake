# The tests that need root, per test executable (GoogleTest names or patterns): they add Unix
# users, give files to other users or mount a small tmpfs as a full disk. They carry the ctest
# label `root`, so that a layer can be chosen (scripts/test-suite.sh runs `ctest -LE root`,
# scripts/root-tests.sh `ctest -L root`); run without root they skip and say why.
set(ZEVANO_ROOT_TESTS_platform_tests
  "LockGates.*")
set(ZEVANO_ROOT_TESTS_e2e_tests
  "ZevutilTest.AnotherLocalUserCannotTakeTheLockDirectory"
  "ZevutilTest.CallRecordedWithoutItsCallerGetsTheCallerOnTheRerun"
  "PackenTest.MaintenanceCopyThatFailsOnAFullDiskIsRemoved"
  "PackenTest.StatisticsOnAFullDiskLeaveThePreviousScreen"
  "PackenTest.JamBaseOnAFullDiskIsAWriteErrorAndTheRunFails"
  "PackenTest.BaseThatRefusesWritesFailsAtOnceAndTheRestIsGivenUp")
set(ZEVANO_ROOT_TESTS_door_e2e_tests
  "ZevanoDoor.ConfigurationGateIsNamedWhenUnusable")
