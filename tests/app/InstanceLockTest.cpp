/*
 * Checks that a named lock has one holder at a time, that it comes free when its holder's process
 * dies, and that failing to create it is told apart from finding it held. Lock objects in this
 * process and in forked children play the competing copies.
 */
#include "app/InstanceLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Outcome = InstanceLock::Outcome;

// The process id keeps parallel test runs apart. To share a lock with a child, make the name
// before the fork, since the child's own id differs.
std::string UniqueName(const char* what) {
    return std::string("test-lock-") + what + "-" + std::to_string(::getpid());
}

TEST(InstanceLock, OnlyOneHolderAtATimeAndTheLockComesBackWhenTheHolderEnds) {
    InstanceLock first(UniqueName("one"));
    ASSERT_EQ(first.TryTake(), Outcome::Taken);

    InstanceLock second(UniqueName("one"));
    EXPECT_EQ(second.TryTake(), Outcome::HeldByAnother);

    first.Release();
    EXPECT_EQ(second.TryTake(), Outcome::Taken);
}

TEST(InstanceLock, TheKernelReleasesItWhenTheHoldingProcessDies) {
    const std::string name = UniqueName("child");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30); // ends the child even if the parent never gets to kill it
        InstanceLock held(name);
        const char answer = held.TryTake() == Outcome::Taken ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    // Ends the child when an ASSERT below returns early; it would otherwise sit in pause() until
    // its alarm.
    struct KillChild {
        pid_t pid;
        ~KillChild() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } killChild{child};
    char answer = 0;
    // Blocks until the child has tried the lock, so the attempt below cannot come first.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');
    InstanceLock mine(name);
    EXPECT_EQ(mine.TryTake(), Outcome::HeldByAnother);
    ::kill(child, SIGKILL); // no chance to release it itself
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(mine.TryTake(), Outcome::Taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceLock, AFailureToMakeTheLockIsNotTakenForAnotherCopy) {
    // In a child without room for one more descriptor, the lock cannot be made at all.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        // With a limit of 0 each new descriptor fails with EMFILE. Only the child is affected.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_NOFILE, &none);
        InstanceLock lock(UniqueName("failed"));
        const Outcome outcome = lock.TryTake();
        ::_exit(outcome == Outcome::Failed && lock.Error() == EMFILE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
