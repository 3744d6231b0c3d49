/*
 * Tests the tracker from its parts up to whole image sequences: status names, pose conversion,
 * descriptor lookup, detection, tracking over time and the deck file. Most image tests place cards
 * with a virtual camera, render a frame, pass it to the tracker and compare the result with the
 * camera's own truth for that render. Tests of single pictures use detect-only mode, so no result
 * leans on an earlier frame. Tests of sequences feed frames in time order, because statuses depend
 * on what came before.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ArTestSupport.h"
#include "platform/tracker/CardPose.h"
#include "platform/tracker/DescriptorIndex.h"
#include "platform/tracker/ImageTracker.h"
#include "platform/tracker/VirtualCamera.h"

namespace zv {
namespace {

// Mean distance over the four corners, paired by index. A card found in the right place but turned
// the wrong way therefore scores badly, while one corner 8 px off with the rest exact gives 2.
double CornerError(const std::array<cv::Point2f, 4>& truth, const TrackedCard& got) {
    double e = 0;
    for (int k = 0; k < 4; ++k)
        e += std::hypot(truth[k].x - got.corners[k].x, truth[k].y - got.corners[k].y);
    return e / 4;
}

// The distance at which the card's quadrilateral has the given shortest edge in pixels.
double DistanceForShortestEdge(const VirtualCamera& cam, const std::string& name, CardPlacement p,
                               double shortest) {
    // The caller's distance is ignored; the search starts from 4. Size falls roughly in inverse
    // proportion to distance, so each round scales by the ratio: an edge of 50 px where 100 is
    // wanted halves the distance. Tilt makes the relation inexact, hence the repeats.
    p.distance = 4;
    for (int k = 0; k < 4; ++k) {
        const auto q = cam.ProjectCorners(name, p);
        double edge = 1e9;
        // The modulo closes the outline, so the edge from corner 3 back to corner 0 is measured
        // too.
        for (int j = 0; j < 4; ++j) edge = std::min(edge, double(cv::norm(q[(j + 1) % 4] - q[j])));
        p.distance *= edge / shortest;
    }
    return p.distance;
}

TEST(TrackingStatus, NamesAndValues) {
    const std::pair<TrackingStatus, const char*> cases[] = {
        {TrackingStatus::NO_POSE, "NO_POSE"},
        {TrackingStatus::LIMITED, "LIMITED"},
        {TrackingStatus::DETECTED, "DETECTED"},
        {TrackingStatus::TRACKED, "TRACKED"},
        {TrackingStatus::EXTENDED_TRACKED, "EXTENDED_TRACKED"}};
    // The position in the table is the expected numeric value, so inserting or reordering an
    // enumerator fails here even if the names still match.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<int>(cases[i].first), i);
        EXPECT_STREQ(TrackingStatusName(cases[i].first), cases[i].second);
    }
    EXPECT_STREQ(TrackingStatusDetailName(TrackingStatusDetail::EXCESSIVE_MOTION),
                 "EXCESSIVE_MOTION");
}

TEST(CardPose, FacingCardInEngineConvention) {
    // OpenCV identity rotation = card upright, facing the camera, 2 units ahead.
    glm::mat4 m = EnginePoseFromCv(cv::Matx33d::eye(), cv::Vec3d(0.1, 0.2, 2.0));
    // glm indexes columns first: the first three columns are where the card's own axes point, and
    // the fourth is its position.
    const glm::vec3 x(m[0]), y(m[1]), z(m[2]), t(m[3]);
    EXPECT_EQ(x, glm::vec3(1, 0, 0));   // card right = camera right
    EXPECT_EQ(y, glm::vec3(0, 0, -1));  // out of the face, towards the camera
    EXPECT_EQ(z, glm::vec3(0, 1, 0));   // top edge = camera up
    EXPECT_NEAR(t.x, 0.1f, 1e-6);
    EXPECT_NEAR(t.y, -0.2f, 1e-6);  // OpenCV y down is engine y up
    EXPECT_NEAR(t.z, 2.0f, 1e-6);
}

TEST(CardPose, PoseFromCornersMatchesTheVirtualCamera) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.ShowNumber(4);
    CardPlacement p;
    p.x = 0.2, p.y = -0.1, p.distance = 2.5, p.tiltDegrees = 35, p.tiltAxisDegrees = 20,
    p.rollDegrees = 15;
    cam.PlaceCard("target1_04", p);
    // The truth is read after rendering, so it describes the placement just made.
    cam.Render();
    const auto& truth = cam.Truth().at(0);
    glm::mat4 pose;
    // Starts from exact projected corners, so any difference comes from the pose calculation and
    // not from finding the card.
    ASSERT_TRUE(PoseFromCorners(truth.corners, {480, 640}, cam.Intrinsics(), pose));
    // The two matrices are indexed in opposite orders, column first for glm and row first for
    // OpenCV. Swapping one of them would compare against the transpose.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(pose[c][r], truth.pose(r, c), 1e-3);
}

TEST(DescriptorIndex, FindsTheNearestOfPerturbedDescriptors) {
    const auto& card = test::Deck().Cards().at(0);
    // The tracker may run on fewer tables than the index can hold; a count out of range is
    // clamped rather than read past the tables.
    for (const auto& [asked, used] : {std::pair{DescriptorIndex::kTables, DescriptorIndex::kTables},
                                      std::pair{12, 12}, std::pair{99, DescriptorIndex::kTables}}) {
        SCOPED_TRACE(asked);
        DescriptorIndex index;
        index.Build(card.descriptors, asked);
        EXPECT_EQ(index.Tables(), used);
        // Seeded anew for each table count, so all three runs see the same rows and the same
        // flipped bits.
        cv::RNG rng(3);
        int agree = 0, agreeAll = 0, itself = 0;
        const int n = 200;
        std::vector<DescriptorMatch> lsh, exact;
        std::vector<std::vector<DescriptorMatch>> all;
        cv::Mat queries;
        for (int i = 0; i < n; ++i) {
            const int row = rng.uniform(0, card.descriptors.rows);
            // A database row shares every bucket with itself: found, under its own entry.
            index.Query(card.descriptors.ptr(row), 1, lsh);
            // Compares the descriptors and not the row numbers, because two rows may hold the same
            // bits and either is then a correct answer.
            itself += !lsh.empty() && lsh[0].distance == 0 &&
                      DescriptorIndex::Distance(card.descriptors.ptr(lsh[0].entry),
                                                card.descriptors.ptr(row)) == 0;
            // Cloned because a row of a cv::Mat shares its data; flipping bits in place would
            // change the deck used by the other tests.
            cv::Mat d = card.descriptors.row(row).clone();
            // A bit drawn twice flips back, so the query ends at most 12 bits from its source. Bit
            // 77, for example, is bit 5 of byte 9.
            for (int k = 0; k < 12; ++k) {
                const int bit = rng.uniform(0, 256);
                d.data[bit / 8] ^= static_cast<uchar>(1 << (bit % 8));
            }
            index.Query(d.data, 1, lsh);
            index.QueryExact(d.data, 1, exact);
            // Only distances are compared, since several entries can tie for nearest. The exact
            // search is the reference that the bucket lookup is measured against.
            agree += !lsh.empty() && lsh[0].distance == exact[0].distance;
            queries.push_back(d);
        }
        index.QueryAll(queries, 1, all);
        ASSERT_EQ(all.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            index.Query(queries.ptr(i), 1, lsh);
            // Two empty results also agree: a lookup that misses must miss in both forms.
            agreeAll += all[i].size() == lsh.size() &&
                        (lsh.empty() || all[i][0].distance == lsh[0].distance);
        }
        EXPECT_EQ(itself, n);
        // The bucket lookup is approximate and may miss a neighbour, so 180 of 200 is enough here,
        // while unchanged rows and batch lookups must match every time.
        EXPECT_GE(agree, n * 9 / 10);
        EXPECT_EQ(agreeAll, n);  // the overlapped lookups give what one-by-one lookups give
    }
    DescriptorIndex none;
    // The lower end of the clamp: zero tables become one, so the index stays usable.
    none.Build(card.descriptors, 0);
    EXPECT_EQ(none.Tables(), 1);
}

// Asking for no neighbours (or fewer than none) gives none; it used to read the last of an
// empty list.
TEST(DescriptorIndex, NoNeighboursAskedGivesNone) {
    const auto& card = test::Deck().Cards().at(0);
    DescriptorIndex index;
    index.Build(card.descriptors, 4);
    const cv::Mat queries = card.descriptors.rowRange(0, 40);
    for (const int count : {0, -1}) {
        SCOPED_TRACE(count);
        // Starts with an entry in it, so the first query has to clear the list and not merely
        // leave it alone.
        std::vector<DescriptorMatch> one{{1, 2}};
        index.Query(queries.ptr(0), count, one);
        EXPECT_TRUE(one.empty());
        index.QueryExact(queries.ptr(0), count, one);
        EXPECT_TRUE(one.empty());
        // Three lists for forty queries: the batch call must resize the result to one list per
        // query even when each list stays empty.
        std::vector<std::vector<DescriptorMatch>> all(3, one);
        index.QueryAll(queries, count, all);
        ASSERT_EQ(all.size(), 40u);
        for (const auto& m : all) EXPECT_TRUE(m.empty());
    }
}

// The parameter is a position in the deck's card list, so each card is reported as a test of its
// own.
class DeckDetection : public ::testing::TestWithParam<int> {};

// Every card of the deck, alone in a frame, found from scratch with its own name.
TEST_P(DeckDetection, EveryCardIsFound) {
    const auto& cards = test::Deck().Cards();
    // Ties the deck to the fixed range of the instantiation below. If a card is added, this fails
    // instead of leaving the new card untested.
    ASSERT_EQ(cards.size(), 21u);
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    VirtualCameraEffects fx;
    fx.noiseSigma = 3;
    fx.blurSigma = 0.7;
    fx.jpegQuality = 80;
    cam.SetEffects(fx);
    TrackerSettings s;
    s.detectOnly = true;
    ImageTracker tracker(test::Deck(), s);
    // The index also spreads the views, so the cards are not all seen alike. Card 7 gets area
    // 0.19, tilt 24, axis 119, roll 231 and x 0; over the deck the tilt runs from 10 to 50
    // degrees.
    const int i = GetParam();
    const auto& name = cards[i].name;
    cam.HideAll();
    cam.ShowCard(name);
    CardPlacement p;
    p.distance = cam.DistanceForArea(name, 0.15 + 0.02 * (i % 5));
    p.tiltDegrees = 10 + 2 * i;
    p.tiltAxisDegrees = 17.0 * i;
    p.rollDegrees = 33.0 * i;
    p.x = 0.15 * ((i % 3) - 1);
    cam.PlaceCard(name, p);
    const auto& got = tracker.Process(cam.Render(), 0);
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(got[0].name, name);
    EXPECT_EQ(got[0].number, cards[i].number);
    EXPECT_LT(CornerError(cam.Truth()[0].corners, got[0]), 3.0) << name;
}

INSTANTIATE_TEST_SUITE_P(AllCards, DeckDetection, ::testing::Range(0, 21));

// Small cards turned far from facing the camera: the hardest finds, which need the
// database's smallest scales and its steepest slanted views.
TEST(ImageTracker, SmallSteepCardsAreFound) {
    struct Case {
        const char* name;
        double area, tilt, axis, roll;
    };
    const Case cases[] = {
        {"target1_08", 0.11, 58, 0, 15},   {"target2_07", 0.12, 60, 90, -40},
        {"target1_03", 0.12, 62, 45, 120}, {"target2_05", 0.11, 57, 135, 200},
        {"puzzle", 0.12, 60, 20, -100},    {"target2_09", 0.13, 64, 160, 60},
    };
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    VirtualCameraEffects fx;
    fx.noiseSigma = 2;
    fx.blurSigma = 0.6;
    fx.jpegQuality = 85;
    cam.SetEffects(fx);
    TrackerSettings s;
    s.detectOnly = true;
    // One tracker serves all cases, each at time 0. That works because detect-only mode carries no
    // card over from the case before.
    ImageTracker tracker(test::Deck(), s);
    int found = 0;
    for (const auto& c : cases) {
        cam.HideAll();
        cam.ShowCard(c.name);
        CardPlacement p;
        p.distance = cam.DistanceForArea(c.name, c.area);
        p.tiltDegrees = c.tilt;
        p.tiltAxisDegrees = c.axis;
        p.rollDegrees = c.roll;
        cam.PlaceCard(c.name, p);
        const auto& got = tracker.Process(cam.Render(), 0);
        // The size is tested first, so an empty result fails the case without reading got[0], and
        // the remaining cases still run.
        bool ok = got.size() == 1 && got[0].name == c.name &&
                  CornerError(cam.Truth()[0].corners, got[0]) < 5.0;
        EXPECT_TRUE(ok) << c.name << " at " << c.tilt << " degrees";
        found += ok;
    }
    EXPECT_EQ(found, 6);
}

// Cards lying small on the desk, by the shortest edge of their quadrilateral: the database's
// small views find them by their features; out of focus, the smallest are found by their
// outline and named by their picture.
TEST(ImageTracker, SmallCardsAreFound) {
    struct Case {
        const char* name;
        double edge, tilt, axis, roll, blur;
    };
    const Case cases[] = {
        {"target1_04", 65, 10, 0, 20, 0.5},    {"target2_08", 75, 25, 60, -30, 0.5},
        {"target1_09", 90, 40, 120, 100, 0.5}, {"puzzle", 100, 30, 30, 200, 0.5},
        {"target2_02", 110, 50, 150, 45, 0.5}, {"target1_06", 95, 15, 80, 70, 3.2},
        {"target2_03", 110, 20, 10, -60, 3.2},
    };
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    VirtualCameraEffects fx;
    fx.noiseSigma = 2;
    fx.jpegQuality = 85;
    TrackerSettings s;
    s.detectOnly = true;
    ImageTracker tracker(test::Deck(), s);
    for (const auto& c : cases) {
        // Blur changes with the case: 0.5 leaves the print sharp, while 3.2 stands for a camera
        // out of focus.
        fx.blurSigma = c.blur;
        cam.SetEffects(fx);
        cam.HideAll();
        cam.ShowCard(c.name);
        CardPlacement p;
        p.tiltDegrees = c.tilt;
        p.tiltAxisDegrees = c.axis;
        p.rollDegrees = c.roll;
        p.x = 0.3, p.y = -0.2;
        // Must come after the tilt, roll and offset are set, because the search projects the card
        // with them. Changing them later would give a different shortest edge.
        p.distance = DistanceForShortestEdge(cam, c.name, p, c.edge);
        cam.PlaceCard(c.name, p);
        const auto& got = tracker.Process(cam.Render(), 0);
        ASSERT_EQ(got.size(), 1u) << c.name << " of " << c.edge << " px";
        EXPECT_EQ(got[0].name, c.name);
        // Out of focus, the corners are less sure.
        EXPECT_LT(CornerError(cam.Truth()[0].corners, got[0]), c.blur > 1 ? 7.0 : 2.0) << c.name;
    }
}

// A printed page under the cards: its letters take most of the frame's features, so small,
// slanted cards keep only a handful of matches. Those seed a search over the card's own
// region, which finds them.
TEST(ImageTracker, SmallCardsOnAPageOfTextAreFound) {
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar(225, 232, 236));
    const char* words[] = {"zebra", "counting", "42", "apples", "the", "quick", "fox", "1234"};
    cv::RNG rng(5);
    for (int y = 18; y < 480; y += 22)
        for (int x = rng.uniform(-30, 0); x < 640;) {
            const std::string w = words[rng.uniform(0, 8)];
            cv::putText(page, w, {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(40, 40, 40), 1,
                        cv::LINE_AA);
            x += static_cast<int>(w.size()) * 12 + 10;
        }
    struct Case {
        const char* name;
        double x, y, edge, tilt, axis, roll;
    };
    const Case cases[] = {
        {"target2_04", -0.5, -0.4, 90, 45, 20, 15},
        {"target1_08", 0.45, -0.35, 100, 45, 10, -20},
        {"target1_03", -0.45, 0.4, 100, 35, 60, 160},
        {"target2_06", 0.5, 0.4, 95, 40, 150, 80},
    };
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.SetBackground(page);
    VirtualCameraEffects fx;
    fx.noiseSigma = 3;
    fx.blurSigma = 1.0;
    fx.jpegQuality = 60;
    cam.SetEffects(fx);
    // Nothing is hidden between cases: all four cards, one in each quarter of the view, share a
    // single frame and compete with the text together.
    for (const auto& c : cases) {
        cam.ShowCard(c.name);
        CardPlacement p;
        p.x = c.x, p.y = c.y, p.tiltDegrees = c.tilt, p.tiltAxisDegrees = c.axis,
        p.rollDegrees = c.roll;
        p.distance = DistanceForShortestEdge(cam, c.name, p, c.edge);
        cam.PlaceCard(c.name, p);
    }
    const cv::Mat frame = cam.Render();
    TrackerSettings s;
    s.detectOnly = true;
    ImageTracker tracker(test::Deck(), s);
    const auto& got = tracker.Process(frame, 0);
    for (const auto& truth : cam.Truth()) {
        // Looked up by name, since the order of the results is not part of what is tested. The
        // assertion after it keeps the end iterator from being dereferenced.
        const auto it = std::find_if(got.begin(), got.end(),
                                     [&](const TrackedCard& g) { return g.name == truth.name; });
        ASSERT_NE(it, got.end()) << truth.name;
        EXPECT_LT(CornerError(truth.corners, *it), 3.0) << truth.name;
    }
    // Every true card was matched above, so a larger count would mean that something was also
    // found in the text.
    EXPECT_EQ(got.size(), 4u);
}

TEST(ImageTracker, TwoCardsAtOnce) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.ShowCard("target1_02");
    cam.ShowCard("target2_09");
    CardPlacement a, b;
    a.x = -0.5, a.distance = cam.DistanceForArea("target1_02", 0.15), a.rollDegrees = -20;
    // Takes over the distance computed for the first card, so this has to follow the line above.
    b.x = 0.5, b.distance = a.distance, b.tiltDegrees = 30, b.rollDegrees = 160;
    cam.PlaceCard("target1_02", a);
    cam.PlaceCard("target2_09", b);
    ImageTracker tracker(test::Deck());
    const auto& got = tracker.Process(cam.Render(), 0);
    ASSERT_EQ(got.size(), 2u);
    // A set ignores the order of the results and would also show one card reported twice.
    std::set<std::string> names{got[0].name, got[1].name};
    EXPECT_EQ(names, (std::set<std::string>{"target1_02", "target2_09"}));
}

// Card-free frames: desk, shape clutter like the cards' own texture, a text page, and a
// mirrored card (same features, impossible geometry).
TEST(ImageTracker, NothingFoundWithoutACard) {
    TrackerSettings s;
    s.detectOnly = true;
    ImageTracker tracker(test::Deck(), s);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(MakeDeskPicture(640, 480, 100 + i));
    cv::RNG rng(9);
    // Twelve pictures of 250 shapes each, cycling through discs, rectangles and numbers, with a
    // black ring added at every fifth. Later shapes cover earlier ones, which gives many corners
    // but no card.
    for (int i = 0; i < 12; ++i) {
        cv::Mat img(480, 640, CV_8UC3, cv::Scalar::all(rng.uniform(60, 200)));
        for (int k = 0; k < 250; ++k) {
            cv::Point p(rng.uniform(0, 640), rng.uniform(0, 480));
            cv::Scalar c(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
            if (k % 3 == 0)
                cv::circle(img, p, rng.uniform(4, 40), c, -1, cv::LINE_AA);
            else if (k % 3 == 1)
                cv::rectangle(img, p, p + cv::Point(rng.uniform(5, 50), rng.uniform(5, 30)), c, -1);
            else
                cv::putText(img, std::to_string(rng.uniform(0, 11)), p, cv::FONT_HERSHEY_DUPLEX,
                            rng.uniform(0.5, 3.0), c, 2, cv::LINE_AA);
            if (k % 5 == 0) cv::circle(img, p, rng.uniform(4, 40), cv::Scalar::all(0), 2);
        }
        frames.push_back(img);
    }
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar::all(240));
    for (int y = 20; y < 480; y += 22)
        cv::putText(page, "one two three four five six seven eight nine ten 12345", {10, y},
                    cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar::all(20), 1, cv::LINE_AA);
    frames.push_back(page);
    {
        VirtualCamera cam(test::DeckDir());
        cam.Open();
        cam.ShowNumber(5);
        cam.PlaceCard("target1_05", {0, 0, cam.DistanceForArea("target1_05", 0.3), 0, 0, 0});
        cv::Mat mirrored;
        // Flip code 1 swaps left and right. The picture keeps the card's local detail, but no real
        // view of a card has that winding.
        cv::flip(cam.Render(), mirrored, 1);
        frames.push_back(mirrored);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& got = tracker.Process(frames[i], i / 30.0);
        // The message is evaluated only when the check fails, so got[0] is read only when there is
        // a card to name.
        EXPECT_TRUE(got.empty()) << "frame " << i << " found " << got[0].name;
    }
}

// A card comes, stays, leaves: DETECTED, TRACKED, EXTENDED_TRACKED for the hold, NO_POSE.
TEST(ImageTracker, StatusesFollowTheCard) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.Start();
    TrackerSettings s;
    s.extendedHoldSeconds = 0.5;
    ImageTracker tracker(test::Deck(), s);
    const int card = test::Deck().Find("target1_06");
    ASSERT_GE(card, 0);

    CameraFrame f;
    cam.Read(f);  // empty desk first
    tracker.Process(f.image, f.timeSeconds);
    // Takes the initial reports out of the way, so that the list gathered below holds only what
    // the card itself causes.
    auto first = tracker.PollStatusChanges();
    ASSERT_EQ(first.size(), 21u);  // one initial report per card
    for (auto& c : first) EXPECT_EQ(c.current, TrackingStatus::NO_POSE);

    cam.ShowNumber(6);
    std::vector<TrackerStatusChange> changes;
    double hiddenAt = 0;
    for (int i = 0; i < 60; ++i) {
        if (i == 20) {
            cam.HideCard("target1_06");
            // At this point f still holds the previous frame, so the next index is the first one
            // without the card.
            hiddenAt = (f.index + 1) / 30.0;
        }
        // Small steps keep the motion easy to follow, so the card should not be lost before it is
        // hidden.
        if (i < 20) cam.MoveCard("target1_06", 0.01 * i, 0, 10);
        cam.Read(f);
        const auto& got = tracker.Process(f.image, f.timeSeconds);
        for (auto& c : got) EXPECT_EQ(c.card, card);  // never anything else
        for (auto& c : tracker.PollStatusChanges()) changes.push_back(c);
    }
    std::vector<TrackingStatus> seq;
    for (auto& c : changes) {
        EXPECT_EQ(c.card, card);
        EXPECT_EQ(c.number, 6);
        // The changes must form a chain, each starting from the status where the last one ended; a
        // gap would mean a change was never reported.
        if (!seq.empty()) {
            EXPECT_EQ(c.previous, seq.back());
        }
        seq.push_back(c.current);
    }
    // An assertion and not an expectation, because the lines below index the third and fourth
    // changes.
    ASSERT_EQ(seq, (std::vector<TrackingStatus>{TrackingStatus::DETECTED, TrackingStatus::TRACKED,
                                                TrackingStatus::EXTENDED_TRACKED,
                                                TrackingStatus::NO_POSE}));
    const double lostAt = changes[2].frame / 30.0, goneAt = changes[3].frame / 30.0;
    // One and a half frames of slack: a change one frame early or late passes, two frames off does
    // not. The hold of 0.5 s is 15 frames, well within the 40 that remain after hiding.
    EXPECT_NEAR(lostAt, hiddenAt, 1.5 / 30.0);
    EXPECT_NEAR(goneAt - lostAt, 0.5, 1.5 / 30.0);
}

TEST(ImageTracker, ReturningDuringTheHoldIsFoundAgain) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.Start();
    ImageTracker tracker(test::Deck());
    cam.ShowNumber(2);
    CameraFrame f;
    for (int i = 0; i < 30; ++i) {
        // Hidden for frames 10 to 14, about a sixth of a second at 30 frames per second. The
        // default hold must outlast that, or NO_POSE would appear in the sequence.
        if (i == 10) cam.HideAll();
        if (i == 15) cam.ShowNumber(2);
        cam.Read(f);
        tracker.Process(f.image, f.timeSeconds);
    }
    std::vector<TrackingStatus> seq;
    // Polled once after the whole run, so changes have to pile up in order until they are asked
    // for. Filtering by name drops the initial reports of the other cards.
    for (auto& c : tracker.PollStatusChanges())
        if (c.name == "target1_02") seq.push_back(c.current);
    EXPECT_EQ(seq,
              (std::vector<TrackingStatus>{TrackingStatus::DETECTED, TrackingStatus::TRACKED,
                                           TrackingStatus::EXTENDED_TRACKED,
                                           TrackingStatus::DETECTED, TrackingStatus::TRACKED}));
}

TEST(ImageTracker, DetectOnlyNeverHoldsOrTracks) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.Start();
    TrackerSettings s;
    s.detectOnly = true;
    ImageTracker tracker(test::Deck(), s);
    cam.ShowNumber(9);
    CameraFrame f;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) cam.HideAll();
        cam.Read(f);
        const auto& got = tracker.Process(f.image, f.timeSeconds);
        // The card stays in view for three frames and is still DETECTED each time. As soon as it
        // is hidden the result is empty, with no held pose.
        if (i < 3) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].status, TrackingStatus::DETECTED);
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

TEST(ImageTracker, TrackedPoseFollowsTheCard) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.Start();
    ImageTracker tracker(test::Deck());
    // The tracker needs the same intrinsics as the renderer; otherwise the corners could fit while
    // the pose came out at another depth.
    tracker.SetCamera(cam.Intrinsics());
    cam.ShowNumber(10);
    CameraFrame f;
    for (int i = 0; i < 20; ++i) {
        // Moves 0.02 per frame from -0.2 to 0.18, so a pose that lags or sticks shows up as corner
        // error.
        cam.MoveCard("target1_10", -0.2 + 0.02 * i, 0.1, 20);
        cam.Read(f);
        const auto& got = tracker.Process(f.image, f.timeSeconds);
        ASSERT_EQ(got.size(), 1u) << "frame " << i;
        EXPECT_EQ(got[0].status, i == 0 ? TrackingStatus::DETECTED : TrackingStatus::TRACKED);
        EXPECT_LT(CornerError(cam.Truth()[0].corners, got[0]), 2.0) << "frame " << i;
        const auto& truth = cam.Truth()[0].pose;
        // Column-first on the left, row-first on the right: pose[3][0] and truth(0, 3) are both
        // the x position. Depth gets twice the tolerance of x, since it has to be inferred from
        // the card's size in the image.
        EXPECT_NEAR(got[0].pose[3][0], truth(0, 3), 0.05);
        EXPECT_NEAR(got[0].pose[3][2], truth(2, 3), 0.1);
        EXPECT_NEAR(got[0].pose[1][2], truth(2, 1), 0.05);  // face normal, towards the camera
    }
}

TEST(CardDatabase, RejectsAFileThatIsNotADeck) {
    const auto dir = test::TempDir("db");
    std::FILE* fp = std::fopen((dir + "/bad.db").c_str(), "wb");
    std::fputs("definitely not a deck", fp);
    std::fclose(fp);
    // The same object goes through both failed loads and then the good one, so a failure must
    // leave it empty and still able to load.
    CardDatabase db;
    EXPECT_FALSE(db.Load(dir + "/bad.db"));
    EXPECT_FALSE(db.Load(dir + "/missing.db"));
    EXPECT_TRUE(db.Empty());
    // A round trip through a file: the shared deck is saved and read back, then compared by card
    // count, keypoint count and descriptors.
    ASSERT_TRUE(test::Deck().Save(dir + "/copy.db"));
    ASSERT_TRUE(db.Load(dir + "/copy.db"));
    ASSERT_EQ(db.Cards().size(), test::Deck().Cards().size());
    EXPECT_EQ(db.Cards()[3].keypoints.size(), test::Deck().Cards()[3].keypoints.size());
    // The Hamming norm counts differing bits, so zero means that the descriptors of this card came
    // back bit for bit.
    EXPECT_EQ(
        cv::norm(db.Cards()[3].descriptors, test::Deck().Cards()[3].descriptors, cv::NORM_HAMMING),
        0);
}

}  // namespace
}  // namespace zv
