// What the narration says against what the quiz and exercise scenes show, in every language:
// each question names the objects on screen, each exercise names its objects and the numbers
// that come and go; and the words chosen for the cards stay the same across a language.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/base/Text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The build supplies this directory as a macro. The quiz, exercise and language files are read
// straight from it, and the interface tables from the resources directory beside it.
const fs::path kNarration = ZV_TEST_NARRATION_DIR;

// A file that cannot be read gives a null value and malformed text a discarded one, because the
// last argument of parse turns exceptions off. Both answer false to contains(), so a caller has to
// check for the key it needs before going on.
json ReadJson(const fs::path& p) {
    auto text = zv::Paths::ReadFile(p.string());
    return text ? json::parse(*text, nullptr, false) : json();
}

// How a language writes one word: the forms it can take (case, number, Arabic's tanween
// alif) and the one-letter words Hebrew and Arabic join to the front ("the", "in", "and").
struct Language {
    std::string file;
    // Picks the interface table, as in Letter_HB.txt, and the language's entry among the words
    // ruled out for the cards.
    std::string letter;
    // The empty string has to be in the list: Says tries prefix plus form and nothing else, so
    // without it the bare word would not be found.
    std::vector<std::string> prefixes;
    // Keyed by the object names used in quiz.json and exercises.json. They are looked up with
    // at(), which throws on an unknown name, so a new object needs its forms in each language
    // here.
    std::map<std::string, std::vector<std::string>> objects;
    // Holds 1 to 10; at() throws for a number outside that range.
    std::map<int, std::vector<std::string>> numbers;
};

// Built on the first call and kept, so references into it stay valid. The forms are compared as
// they stand with the output of Words, so they must be written the way Words leaves a word: lower
// case, and in Arabic with plain alif and no vowel marks.
const std::vector<Language>& Languages() {
    static const std::vector<Language> kLanguages = {
        {"en.json", "EN", {""},
         {{"apple", {"apple", "apples"}}, {"ball", {"ball", "balls"}}, {"star", {"star", "stars"}},
          {"duck", {"duck", "ducks"}}, {"car", {"car", "cars"}}, {"balloon", {"balloon", "balloons"}},
          {"fish", {"fish"}}, {"flower", {"flower", "flowers"}}, {"block", {"block", "blocks"}},
          {"butterfly", {"butterfly", "butterflies"}}, {"pencil", {"pencil", "pencils"}}},
         {{1, {"one"}}, {2, {"two"}}, {3, {"three"}}, {4, {"four"}}, {5, {"five"}},
          {6, {"six"}}, {7, {"seven"}}, {8, {"eight"}}, {9, {"nine"}}, {10, {"ten"}}}},
        {"he.json", "HB", {"", "ה", "ב", "ל", "מ", "ו", "ש", "כ", "מה", "וה", "שה", "לה", "בה"},
         {{"apple", {"תפוח", "תפוחים"}}, {"ball", {"כדור", "כדורים"}}, {"star", {"כוכב", "כוכבים"}},
          {"duck", {"ברווז", "ברווזים"}}, {"car", {"מכונית", "מכוניות"}}, {"balloon", {"בלון", "בלונים"}},
          {"fish", {"דג", "דגים"}}, {"flower", {"פרח", "פרחים"}}, {"block", {"קובייה", "קוביות"}},
          {"butterfly", {"פרפר", "פרפרים"}}, {"pencil", {"עיפרון", "עפרונות"}}},
         {{1, {"אחד", "אחת"}}, {2, {"שני", "שתי", "שניים", "שתיים"}}, {3, {"שלושה", "שלוש"}},
          {4, {"ארבעה", "ארבע"}}, {5, {"חמישה", "חמש"}}, {6, {"שישה", "שש"}}, {7, {"שבעה", "שבע"}},
          {8, {"שמונה"}}, {9, {"תשעה", "תשע"}}, {10, {"עשרה", "עשר"}}}},
        {"fr.json", "FR", {""},
         {{"apple", {"pomme", "pommes"}}, {"ball", {"balle", "balles"}}, {"star", {"étoile", "étoiles"}},
          {"duck", {"canard", "canards"}}, {"car", {"voiture", "voitures"}}, {"balloon", {"ballon", "ballons"}},
          {"fish", {"poisson", "poissons"}}, {"flower", {"fleur", "fleurs"}}, {"block", {"cube", "cubes"}},
          {"butterfly", {"papillon", "papillons"}}, {"pencil", {"crayon", "crayons"}}},
         {{1, {"un", "une"}}, {2, {"deux"}}, {3, {"trois"}}, {4, {"quatre"}}, {5, {"cinq"}},
          {6, {"six"}}, {7, {"sept"}}, {8, {"huit"}}, {9, {"neuf"}}, {10, {"dix"}}}},
        {"es.json", "SP", {""},
         {{"apple", {"manzana", "manzanas"}}, {"ball", {"pelota", "pelotas"}}, {"star", {"estrella", "estrellas"}},
          {"duck", {"pato", "patos"}}, {"car", {"coche", "coches"}}, {"balloon", {"globo", "globos"}},
          {"fish", {"pez", "peces"}}, {"flower", {"flor", "flores"}}, {"block", {"bloque", "bloques"}},
          {"butterfly", {"mariposa", "mariposas"}}, {"pencil", {"lápiz", "lápices"}}},
         {{1, {"un", "una", "uno"}}, {2, {"dos"}}, {3, {"tres"}}, {4, {"cuatro"}}, {5, {"cinco"}},
          {6, {"seis"}}, {7, {"siete"}}, {8, {"ocho"}}, {9, {"nueve"}}, {10, {"diez"}}}},
        // Arabic is compared without its vowel marks and with every alif written plain; 1 and 2
        // are said by the noun itself (singular, dual), so the dual forms count as "two".
        {"ar.json", "AR", {"", "ال", "بال", "وال", "لل", "ب", "و", "ل", "ف"},
         {{"apple", {"تفاحة", "تفاحات", "تفاحتان", "تفاح"}}, {"ball", {"كرة", "كرات", "كرتان"}},
          {"star", {"نجمة", "نجمات", "نجوم", "نجمتان"}}, {"duck", {"بطة", "بطات", "بطتان"}},
          {"car", {"سيارة", "سيارات", "سيارتان"}}, {"balloon", {"بالون", "بالونات", "بالونا", "بالونان"}},
          {"fish", {"سمكة", "سمكات", "اسماك", "سمكتان"}}, {"flower", {"زهرة", "زهرات", "زهور", "زهرتان"}},
          {"block", {"مكعب", "مكعبات", "مكعبا", "مكعبين", "مكعبان"}},
          {"butterfly", {"فراشة", "فراشات", "فراشتان"}}, {"pencil", {"قلم", "اقلام", "قلما", "قلمان", "قلمين"}}},
         {{1, {"واحد", "واحدة"}}, {2, {"اثنان", "اثنتان", "اثنين", "اثنتين"}}, {3, {"ثلاث", "ثلاثة"}},
          {4, {"اربع", "اربعة"}}, {5, {"خمس", "خمسة"}}, {6, {"ست", "ستة"}}, {7, {"سبع", "سبعة"}},
          {8, {"ثماني", "ثمانية", "ثمان"}}, {9, {"تسع", "تسعة"}}, {10, {"عشر", "عشرة"}}}},
        {"ru.json", "RU", {""},
         {{"apple", {"яблоко", "яблока", "яблок"}}, {"ball", {"мячик", "мячика", "мячики", "мячиков"}},
          {"star", {"звёздочка", "звёздочки", "звёздочек"}}, {"duck", {"уточка", "уточки", "уточек"}},
          {"car", {"машинка", "машинки", "машинок"}}, {"balloon", {"шарик", "шарика", "шарики", "шариков"}},
          {"fish", {"рыбка", "рыбки", "рыбок"}}, {"flower", {"цветочек", "цветочка", "цветочков"}},
          {"block", {"кубик", "кубика", "кубики", "кубиков"}},
          {"butterfly", {"бабочка", "бабочки", "бабочек"}},
          {"pencil", {"карандаш", "карандаша", "карандаши", "карандашей"}}},
         {{1, {"один", "одна", "одно"}}, {2, {"два", "две"}}, {3, {"три"}}, {4, {"четыре"}},
          {5, {"пять"}}, {6, {"шесть"}}, {7, {"семь"}}, {8, {"восемь"}}, {9, {"девять"}},
          {10, {"десять"}}}},
    };
    return kLanguages;
}

// Above ASCII, everything in these texts is a letter but for a few marks.
bool IsLetter(char32_t c) {
    // A code point from 0xC0 up that is not listed here joins the word beside it. A punctuation
    // mark left out would stick to the word and keep it from matching its form.
    static const std::set<char32_t> kMarks = {0x00AB, 0x00BB, 0x00D7, 0x00F7, 0x05F3, 0x05F4, 0x060C,
                                              0x061B, 0x061F, 0x2013, 0x2014, 0x2019, 0x201C, 0x201D,
                                              0x201E, 0x2026};
    // The lower bound makes the signs below 0xC0 end a word, among them the no-break space at
    // 0xA0.
    return c >= 0xC0 && !kMarks.count(c);
}

// The words of a line, lower case; Arabic without vowel marks, with one alif.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::u32string word;
    // The empty check lets a run of separators pass without adding words: in "Two, three" the
    // comma ends "two" and the space after it finds nothing to store.
    auto flush = [&] {
        if (!word.empty()) words.push_back(zv::EncodeUtf8(word));
        word.clear();
    };
    // Works on code points, not bytes, since the ranges below would mean nothing on parts of a
    // UTF-8 sequence.
    for (char32_t c : zv::DecodeUtf8(line)) {
        // Dropped before the letter test, so a mark neither splits a word nor stays in it; left
        // in, a vowelled word would not equal its plain form in the table.
        if ((c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640) continue;
        if (c == 0x0623 || c == 0x0625 || c == 0x0622 || c == 0x0671) c = 0x0627;
        if (c < 0x80 && std::isupper(static_cast<int>(c))) c += 0x20;
        // In both ranges the small letter lies 0x20 above the capital: 0xC9 becomes 0xE9. 0xD7
        // sits among the capitals but is no letter.
        if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x0410 && c <= 0x042F)) c += 0x20;
        // This capital lies outside the Cyrillic range above and is 0x50 from its small letter, so
        // it needs a step of its own.
        if (c == 0x0401) c = 0x0451;
        // Digits count as letters here, so "10" stays a word. An apostrophe ends one, so a French
        // noun after an elided article is still found on its own.
        const bool letter = c < 0x80 ? std::isalnum(static_cast<int>(c)) != 0 : IsLetter(c);
        if (letter)
            word += c;
        else
            flush();
    }
    // A line may end in a letter, with no separator to store its last word.
    flush();
    return words;
}

// Compares whole words, so "balloon" does not count as "ball". A joined word matches as one prefix
// directly followed by one form; two prefixes match if the list holds them as one entry.
bool Says(const Language& lang, const std::vector<std::string>& words, const std::vector<std::string>& forms) {
    for (const auto& w : words)
        for (const auto& p : lang.prefixes)
            for (const auto& f : forms)
                if (w == p + f) return true;
    return false;
}

// A variant is either a plain list of lines or an object with its list under "lines". Both come
// out as the list of lines, one per variant and in file order; other members of the object are
// ignored.
std::vector<std::vector<std::string>> Variants(const json& item) {
    std::vector<std::vector<std::string>> out;
    for (const auto& v : item) out.push_back((v.is_object() ? v["lines"] : v).get<std::vector<std::string>>());
    return out;
}

}  // namespace

TEST(NarrationTextTest, QuestionsAndExercisesSayWhatTheScenesShow) {
    const auto quiz = ReadJson(kNarration / "quiz.json");
    const auto exercises = ReadJson(kNarration / "exercises.json");
    // The loops index these keys on const values, where nlohmann's operator[] needs the key to
    // exist, so the test must stop here if one is absent.
    ASSERT_TRUE(quiz.contains("questions") && exercises.contains("exercises"));
    for (const auto& lang : Languages()) {
        SCOPED_TRACE(lang.file);
        const auto doc = ReadJson(kNarration / lang.file);
        ASSERT_TRUE(doc.contains("items"));
        const auto& items = doc["items"];
        for (const auto& q : quiz["questions"]) {
            const std::string id = "Question_" + q["id"].get<std::string>();
            ASSERT_TRUE(items.contains(id)) << id;
            const auto& forms = lang.objects.at(q["object"].get<std::string>());
            // Just the last line of a variant has to name the object; lines before it are free to
            // lead up to the question.
            for (const auto& lines : Variants(items[id]))
                EXPECT_TRUE(Says(lang, Words(lines.back()), forms)) << id << " does not name the " << q["object"];
        }
        for (const auto& e : exercises["exercises"]) {
            const std::string id = "Exercises_" + e["id"].get<std::string>();
            ASSERT_TRUE(items.contains(id)) << id;
            // A row is an object name and a count. The first row's object stands for the whole
            // exercise.
            const std::string kind = e["rows"][0][0];
            const auto& forms = lang.objects.at(kind);
            // Joining: the first row, then the second. Taking away: all the rows, then those
            // taken away.
            int first = e["rows"][0][1];
            // Taking away starts from the sum of the rows: with rows of 3 and 2 the first line
            // must say five, and the second line the number removed.
            if (!e["isJoin"].get<bool>())
                for (std::size_t r = 1; r < e["rows"].size(); ++r) first += e["rows"][r][1].get<int>();
            const int second = e["isJoin"].get<bool>() ? e["rows"][1][1].get<int>() : e["removed"].get<int>();
            // The numbers table ends at ten, so a start or change outside 1 to 10 throws in at()
            // and fails the test.
            auto saysNumber = [&](const std::vector<std::string>& words, int n) {
                if (Says(lang, words, lang.numbers.at(n))) return true;
                // Arabic can say "two" through the noun's dual alone, so a missing numeral is
                // accepted for 2 if a dual form of the exercise's own object is there.
                if (lang.letter != "AR" || n != 2) return false;
                std::vector<std::string> duals;
                for (const auto& f : forms)
                    if (f.ends_with("ان") || f.ends_with("ين")) duals.push_back(f);
                return Says(lang, words, duals);
            };
            for (const auto& lines : Variants(items[id])) {
                // The three lines are the start, the change and the question. The assertion
                // protects the indexing below.
                ASSERT_EQ(lines.size(), 3u) << id;
                EXPECT_TRUE(Says(lang, Words(lines[0]), forms)) << id << ": " << lines[0];
                EXPECT_TRUE(saysNumber(Words(lines[0]), first)) << id << " should start with " << first;
                // The object need not be named here; "three more come" would do.
                EXPECT_TRUE(saysNumber(Words(lines[1]), second)) << id << " should go on with " << second;
                EXPECT_TRUE(Says(lang, Words(lines[2]), forms)) << id << ": " << lines[2];
            }
        }
    }
}

// One word for the cards in each language, in the interface and in the narration alike.
TEST(NarrationTextTest, EachLanguageCallsTheCardsOneThing) {
    // Words that must not be used for the cards. A language without an entry is skipped below.
    const std::map<std::string, std::vector<std::string>> kOtherWords = {
        {"HB", {"קלף", "קלפים", "קלפי"}},
        {"SP", {"carta", "cartas"}},
    };
    for (const auto& lang : Languages()) {
        auto other = kOtherWords.find(lang.letter);
        if (other == kOtherWords.end()) continue;
        SCOPED_TRACE(lang.letter);
        std::vector<std::string> texts;
        // The table is JSON in spite of its ending: one flat object from key to text.
        const auto table = ReadJson(kNarration / ".." / "resources" / ("Letter_" + lang.letter + ".txt"));
        ASSERT_TRUE(table.is_object());
        for (const auto& [key, text] : table.items()) texts.push_back(text.get<std::string>());
        const auto doc = ReadJson(kNarration / lang.file);
        for (const auto& [id, item] : doc["items"].items())
            for (const auto& lines : Variants(item))
                for (const auto& l : lines) texts.push_back(l);
        // With no texts the loop below would pass without having checked a thing.
        ASSERT_FALSE(texts.empty());
        // Says also tries the language's prefixes, so a Hebrew form with a joined article is
        // caught too.
        for (const auto& t : texts) EXPECT_FALSE(Says(lang, Words(t), other->second)) << t;
    }
}
