/*
 * Checks the simulated EEPROM images, and the pixel encoder built on them, against the decoding
 * and correction code that a session uses. An image is made from a seed and a chip index, cut into
 * blocks and decoded twice, by CTrimStore and by DecodeSimTrim, and the two results must agree.
 * SimPixelEncoder turns scene values into raw byte pairs, which CorrectPixel must turn back. The
 * last two tests pin the pairs themselves, against another order of requests and against recorded
 * hashes.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration/EepromBlocks.h"
#include "calibration/PixelCorrection.h"
#include "calibration/TrimStore.h"
#include "sim/SimChipTrim.h"
#include "support/EepromReplies.h"

namespace sorvain {
namespace {

TEST(SimChipTrim, ImagesAreDeterministicPerSeedAndChip) {
    // Equal arguments must give equal bytes. Then one argument changes at a time, so an image that
    // ignored either the seed or the chip index would fail.
    EXPECT_EQ(MakeSimEepromImage(7, 2), MakeSimEepromImage(7, 2));
    EXPECT_NE(MakeSimEepromImage(7, 2), MakeSimEepromImage(8, 2));
    EXPECT_NE(MakeSimEepromImage(7, 2), MakeSimEepromImage(7, 3));
}

// What a session receives: four replies with valid check bytes, decoded to plausible trim.
TEST(SimChipTrim, BlocksArriveCleanAndDecodeToPlausibleTrim) {
    for (uint32_t seed : {1u, 2u, 99u}) {
        for (int index = 0; index < kTrimChips; ++index) {
            const EepromBlocks sent = EepromBlocksOf(MakeSimEepromImage(seed, index));
            // Starts zeroed and is filled only through StoreEepromReply, so the decoding below
            // works on what went through the reply format, not on the blocks as made.
            EepromBlocks received{};
            for (int b = 0; b < kEepromBlockCount; ++b) {
                const EepromReply reply =
                    StoreEepromReply(test::EepromBlockReply(b, sent[b]), received);
                EXPECT_EQ(reply.status, EepromReplyStatus::Stored);
            }
            CTrimStore store;
            store.StoreEepromBlocks(index, received);
            const std::string id = store.DecodeEepromImage(index);
            const TrimChip& chip = store.m_chips[index];

            // An ID is a letter and four digits. ASSERT ends the test here, before id[0] and the
            // digits are read from a string that may be too short.
            ASSERT_EQ(id.size(), 5u);
            // The letter follows the chip index: index 0 gives A, index 2 gives C.
            EXPECT_EQ(id[0], 'A' + index);
            const int number = std::atoi(id.c_str() + 1);
            EXPECT_GE(number, 1000);
            EXPECT_LE(number, 9999);
            // Exact comparison is fine here, as 1.0 and 0.0 have exact floating-point forms.
            EXPECT_EQ(chip.Temp_calib[0], 1.0);
            EXPECT_EQ(chip.Temp_calib[1], 0.0);
            // The tolerances leave room for spread between chips: 0x88 is 136, so 134 to 138 pass.
            EXPECT_NEAR(chip.Rampgen, 0x88, 2);
            EXPECT_EQ(chip.Range, 0x0F);
            EXPECT_NEAR(chip.AutoV20_lg, 8, 1);
            EXPECT_NEAR(chip.AutoV20_hg, 10, 1);
            EXPECT_NEAR(chip.AutoV15, 8, 1);
            for (int c = 0; c < kTrimColumns; ++c) {
                EXPECT_NEAR(chip.FpnLgInt[c], 100, 10);
                EXPECT_NEAR(chip.FpnHgInt[c], 100, 10);
                EXPECT_GE(chip.KbInt[c][4], 250);
                EXPECT_LE(chip.KbInt[c][4], 450);
            }
            // The encoder is built from this second decoding. If it differed from the session's,
            // the encoder would invert another correction than the one CorrectPixel applies.
            const TrimChip decoded = DecodeSimTrim(sent);
            EXPECT_EQ(decoded.ChipName, id);
            EXPECT_EQ(decoded.KbInt, chip.KbInt);
            EXPECT_EQ(decoded.FpnLgInt, chip.FpnLgInt);
            EXPECT_EQ(decoded.FpnHgInt, chip.FpnHgInt);
            EXPECT_EQ(decoded.Version, 2);
        }
    }
}

// Every column of both frame sizes and both gains, scene values across the whole range.
TEST(SimChipTrim, EncodedPixelsCorrectBackToTheScene) {
    // Results are counted instead of asserted per pixel, since a small share may miss the target.
    // Four chips, 36 columns, two gains and 572 targets make 164,736 pixels.
    int total = 0;
    int consistent = 0;
    int exact = 0;
    int close = 0;
    for (int index = 0; index < kTrimChips; ++index) {
        const EepromBlocks blocks = EepromBlocksOf(MakeSimEepromImage(1, index));
        CTrimStore session;  // corrects exactly as a session that loaded the EEPROM
        session.StoreEepromBlocks(index, blocks);
        // Storing the blocks is not enough: this call decodes them into the chip trim.
        session.DecodeEepromImage(index);
        const SimPixelEncoder encoder(DecodeSimTrim(blocks));
        for (const int width : {12, 24}) {
            for (int col = 0; col < width; ++col) {
                for (const int lowGain : {0, 1}) {
                    for (int target = 0; target <= 4000; target += 7) {
                        const SimRawPixel raw = encoder.Encode(col, width, lowGain, target);
                        // Starts at a value that does not count as consistent, so a correction
                        // that never set the code would be noticed.
                        int32_t code = -1;
                        // CorrectPixel numbers chips from 1, while the image and the trim store
                        // count from 0, hence index + 1.
                        const int32_t value = CorrectPixel(session, col, raw.hb, raw.lb, width,
                                                           index + 1, lowGain, code);
                        ++total;
                        consistent += code == 0;
                        exact += code == 0 && value == target;
                        close += code == 0 && std::abs(value - target) <= 2;
                    }
                }
            }
        }
    }
    // The cast comes before the division. In integers any share short of the whole would become 0.
    const double exactShare = static_cast<double>(exact) / total;
    const double closeShare = static_cast<double>(close) / total;
    std::printf("encoded %d pixels: %.4f%% exact with code 0, %.4f%% within 2 counts\n", total,
                100 * exactShare, 100 * closeShare);
    // Only scene values below a column's dark floor (100 minus its FPN offset) are out of reach.
    EXPECT_EQ(consistent, total);
    // Of the 164,736 pixels at most 823 may be more than 2 counts off. The exact share is only
    // printed, not checked.
    EXPECT_GE(closeShare, 0.995);
}

// Answers are kept per coefficient row, gain and target: asking in another order, so that other
// answers are kept first, gives the same pairs, also for the wide frame's shared rows and for
// targets beyond the kept range.
TEST(SimChipTrim, EncodedPairsDoNotDependOnTheOrderOfRequests) {
    struct Request {
        int col;
        int width;
        int lowGain;
        int32_t target;
    };
    std::vector<Request> requests;
    // Steps of 5 give columns 0, 5 and 10 of the narrow frame and 0 to 20 of the wide one: 8
    // columns, 2 gains and 10 targets, so 160 requests.
    for (const int width : {12, 24}) {
        for (int col = 0; col < width; col += 5) {
            for (const int lowGain : {0, 1}) {
                for (const int32_t target : {-5000, 0, 95, 100, 101, 106, 777, 2048, 3900, 9000}) {
                    requests.push_back({col, width, lowGain, target});
                }
            }
        }
    }
    const TrimChip trim = DecodeSimTrim(EepromBlocksOf(MakeSimEepromImage(5, 2)));
    // Two encoders with the same trim: a single one could answer the second pass from what it had
    // kept in the first, and the test would prove nothing.
    const SimPixelEncoder forward(trim);
    const SimPixelEncoder backward(trim);
    std::vector<SimRawPixel> answers;
    for (const Request& r : requests) {
        answers.push_back(forward.Encode(r.col, r.width, r.lowGain, r.target));
    }
    // The index is unsigned, so it is tested before it is decremented. The body sees size - 1 down
    // to 0, and an empty list is skipped.
    for (size_t i = requests.size(); i-- > 0;) {
        const Request& r = requests[i];
        const SimRawPixel raw = backward.Encode(r.col, r.width, r.lowGain, r.target);
        EXPECT_EQ(raw.hb, answers[i].hb) << r.col << " " << r.width << " " << r.target;
        EXPECT_EQ(raw.lb, answers[i].lb) << r.col << " " << r.width << " " << r.target;
    }
}

// Recorded from the encoder before its search was made faster: every target from below the
// dark floor to past full scale, in every coefficient row, both gains and all four chips.
TEST(SimChipTrim, EncodedPairsMatchThoseRecordedForEveryTarget) {
    // The last seed is the largest a uint32_t can hold.
    const struct {
        uint32_t seed;
        uint64_t hash;
    } cases[] = {
        {1, 0xD2160943925BFBA7ull},
        {77, 0xF0FC9BC88F12FFC9ull},
        {4294967295u, 0xC387175B28443F3Eull},
    };
    for (const auto& c : cases) {
        // The starting value of 64-bit FNV-1a. It is set anew for each seed and then carried
        // through all chips, so one hash covers a whole seed.
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int k = 0; k < kTrimChips; ++k) {
            const SimPixelEncoder encoder(
                DecodeSimTrim(EepromBlocksOf(MakeSimEepromImage(c.seed, k))));
            for (const int lowGain : {0, 1}) {
                for (int col = 0; col < kTrimColumns; ++col) {
                    for (int32_t target = -300; target <= 4300; ++target) {
                        const SimRawPixel raw = encoder.Encode(col, 12, lowGain, target);
                        // The hash depends on order: high byte before low byte, and the loops
                        // nested as they are. Reordering any of this changes the result even when
                        // every pair is the same.
                        hash = (hash ^ raw.hb) * 0x100000001B3ull;
                        hash = (hash ^ raw.lb) * 0x100000001B3ull;
                    }
                }
            }
        }
        // Prints the hash in the notation of the table. It shows that some pair changed, not which
        // one.
        EXPECT_EQ(hash, c.hash) << c.seed << ": 0x" << std::hex << std::uppercase << hash;
    }
}

}  // namespace
}  // namespace sorvain
