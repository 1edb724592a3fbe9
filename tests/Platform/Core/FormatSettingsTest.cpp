/*
 * Checks the program-wide format settings: the Japanese defaults, the notification of subscribers,
 * and reading by workers while the settings change. The tests that assign settings first copy the
 * current record and put it back at the end, since later tests in the same process read the same
 * settings. Assignments run on the main thread, either directly or handed over by a worker through
 * RunOnMainThreadBlocking.
 */
#include "Platform/Core/FormatSettings.h"
#include "Platform/Core/MainThread.h"

#include "tests/support/Stress.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(FormatSettings, DefaultsAreTheJapaneseLocale) {
    const TFormatSettings s = DefaultFormatSettings();
    EXPECT_EQ(s.ShortDateFormat, "yyyy/MM/dd");
    EXPECT_EQ(s.DateSeparator, QChar('/'));
    EXPECT_EQ(s.TimeSeparator, QChar(':'));
    EXPECT_EQ(s.ThousandSeparator, QChar(','));
    EXPECT_EQ(s.DecimalSeparator, QChar('.'));
    EXPECT_EQ(s.TimeAMString, "午前");
    EXPECT_EQ(s.LongMonthNames.size(), 12);
    EXPECT_EQ(s.LongDayNames.value(0), "日曜日");
}

TEST(FormatSettings, SetNotifiesSubscribersAndDefaultsStayApart) {
    const TFormatSettings saved = FormatSettings();
    int calls = 0;
    QString seen;
    const int id = SubscribeFormatSettingsChanged([&] {
        ++calls;
        seen = FormatSettings().ShortDateFormat;
    });
    TFormatSettings changed = saved;
    changed.ShortDateFormat = "dd.MM.yyyy";
    SetFormatSettings(changed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "dd.MM.yyyy") << "subscribers run after the change";
    EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, "yyyy/MM/dd");

    // Unsubscribing comes first so that putting the saved record back is not counted, and so that
    // no subscriber is left holding references to locals of this test.
    UnsubscribeFormatSettingsChanged(id);
    SetFormatSettings(saved);
    EXPECT_EQ(calls, 1);
}

// Workers format while the main thread assigns the settings: every record a worker reads is one
// that was published whole (never half of one and half of another), a worker takes up a change
// at its next call, and a reference it took before a change still reads the record it had.
TEST(FormatSettings, WorkersReadWholeRecordsWhileTheMainThreadAssigns) {
    const TFormatSettings saved = FormatSettings();
    TFormatSettings dots = saved;
    dots.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    // Format and separator differ together between the three records, so a mixture of two records,
    // such as dd.MM.yyyy with a dash, matches none of the pairs the workers compare with.
    dots.DateSeparator = QLatin1Char('.');
    TFormatSettings dashes = saved;
    dashes.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    dashes.DateSeparator = QLatin1Char('-');

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            while (!stop.load()) {
                const TFormatSettings& s = FormatSettings();
                const QString format = s.ShortDateFormat;
                const QChar separator = s.DateSeparator;
                const bool whole = (format == saved.ShortDateFormat && separator == saved.DateSeparator) ||
                                   (format == dots.ShortDateFormat && separator == dots.DateSeparator) ||
                                   (format == dashes.ShortDateFormat && separator == dashes.DateSeparator);
                if (!whole)
                    ++torn;
                ++reads;
            }
        });
    const int rounds = StressRounds(200, 5000);
    // Round 0 assigns dashes, round 1 dots, and so on, so each assignment really changes the
    // record.
    for (int i = 0; i < rounds; ++i)
        SetFormatSettings(i % 2 ? dots : dashes);
    // The loop above can finish before the workers have run much; waiting for 100 reads in total
    // keeps the torn check from passing without evidence.
    while (reads.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(torn.load(), 0);

    // A worker that already formatted once takes up the next change at its next call.
    SetFormatSettings(dots);
    QString before, after, held;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const TFormatSettings& first = FormatSettings();
        before = first.ShortDateFormat;
        // Deliberately a reference and not a copy: it is read again after the change, which works
        // only if the old record is kept alive.
        const QString& format = first.ShortDateFormat;
        RunOnMainThreadBlocking([&] { SetFormatSettings(dashes); });
        after = FormatSettings().ShortDateFormat;
        held = format;
        done = true;
    });
    // The worker blocks until the main thread has run its assignment, so joining without
    // processing events first would deadlock.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(before, dots.ShortDateFormat);
    EXPECT_EQ(after, dashes.ShortDateFormat);
    EXPECT_EQ(held, dots.ShortDateFormat) << "a reference taken before the change reads the old record";
    SetFormatSettings(saved);
}
