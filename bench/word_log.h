// Made-up sysop.log text of a BBS's day in everyday English words, with a
// door list as sysops write them: 50 keys of 2 to 10 letters, many of them
// short (TW, BRE, LOD, ...), so that keys and their first letters turn up
// inside the words of ordinary lines (beTWeen, BREak, downLOaD) about as
// often as they do in English text. The lines: logons, logoffs, transfers,
// messages read and posted, file searches, votes, pages, setting changes,
// and, about one line in 25, a door line followed by its "(Spent hh:mm:ss)"
// line. The same seed gives the same text.
#ifndef BENCH_WORD_LOG_H_
#define BENCH_WORD_LOG_H_

#include <algorithm>
#include <string>
#include <vector>

#include "bench/log_maker.h"

namespace quorvel::bench {

// The door list, in its order (the first is bench/run's one door).
inline std::vector<std::string> WordKeys(int count) {
  // Some keys begin with another key: LORD2 with LORD, BREMAPS with BRE, TWEDIT with TW. A door
  // line for the longer key therefore holds the shorter one as well.
  static const char* const kKeys[] = {
      "LORD",     "TW",        "BRE",       "SRE",      "LOD",      "OOII",
      "TEOS",     "BJ",        "FE",        "USU",      "PIT",      "ARK",
      "MOO",      "GEM",       "DOR",       "RUNE",     "VOID",     "MAZE",
      "GOLF",     "NYX",       "CASTLES",   "GALACTIC", "MERCHANT", "TRIVIA",
      "HANGMAN",  "POKERNITE", "STOCKMKT",  "OUTPOST9", "SEAWOLF",  "KINGDOMS",
      "EMPIRE2",  "DUNGEONS",  "FISHING",   "RACEWAY",  "WARLORDS", "STARPORT",
      "TANKWAR",  "BATTLESHP", "ORACLE",    "TOWERS",   "SLOTS",    "NUKEM",
      "WORDHUNT", "GOLDRUSH",  "MINEFIELD", "ZORBANA",  "LORD2",    "BREMAPS",
      "TWEDIT",   "CHESSNET"};
  // A count of 0 or less gives one key and a count above the table's size gives the whole table.
  // The list is thus never empty, which WordLogBlock needs when it draws a key.
  int n = std::clamp(count, 1, int(std::size(kKeys)));
  // A shorter list is the beginning of a longer one, so raising the count only adds doors at the
  // end.
  return std::vector<std::string>(kKeys, kKeys + n);
}

// Draws words, names and whole lines from fixed tables. All its draws go through the one Maker it
// owns, which WordLogBlock also uses through maker(), so adding, dropping or moving a draw changes
// the text that follows for the same seed.
class WordMaker {
 public:
  // Fills cumulative_ with running sums of the weights, then scales them to end at 1. The sums
  // start 1, 1.5, 1.83; divided by a total of about 6.7 they become roughly 0.15, 0.22, 0.27, so
  // "the" is drawn about 15 times in 100.
  explicit WordMaker(uint64_t seed) : maker_(seed) {
    // Words are drawn by rank as English text uses them: the word of rank
    // r (from 1) with weight 1 / r (the common ones 1.5 to 2 times as often
    // as in English, where the words past these take a third of the text).
    double total = 0;
    // The index starts at 0 and the rank at 1, hence r + 1, which also avoids dividing by zero.
    for (size_t r = 0; r < std::size(kWords); ++r) {
      total += 1.0 / double(r + 1);
      cumulative_.push_back(total);
    }
    // The total is known only after the first loop, so the scaling needs a second pass. The last
    // entry becomes total / total, which is 1.
    for (double& c : cumulative_) c /= total;
  }

  // Hands out the generator itself, not a copy, so draws made through it advance the same sequence
  // as Word and the line methods.
  Maker& maker() { return maker_; }

  // Turns an even draw into a weighted one: the word is the first whose running sum lies above u.
  // With sums of about 0.15 and 0.22, u = 0.1 gives "the" and u = 0.2 gives "of".
  std::string Word() {
    // Below returns at most 2^30 - 1, so u stays below 1, the last entry of cumulative_, and the
    // search finds an entry.
    double u = double(maker_.Below(1 << 30)) / double(1 << 30);
    size_t r =
        size_t(std::upper_bound(cumulative_.begin(), cumulative_.end(), u) -
               cumulative_.begin());
    // The min keeps the index inside kWords even if the search were to return the end.
    return kWords[std::min(r, std::size(kWords) - 1)];
  }

  // n words, at least one, joined by spaces; the first capitalised.
  std::string Words(int least, int most) {
    std::string text;
    // Both bounds are included: Words(3, 8) adds Below(6), 0 to 5, to 3. most must not be less
    // than least, or Below could get 0 and divide by it.
    for (int n = least + maker_.Below(most - least + 1); n > 0; --n) {
      // The space goes before each word but the first, so the text has none at either end.
      if (!text.empty()) text += ' ';
      text += Word();
    }
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 32);
    return text;
  }

  // Some of the names hold door keys too, as Bret holds BRE, Teodor DOR and Eastwick TW, so logon
  // and message lines can hold keys outside their free text.
  std::string Caller() {
    static const char* const kFirst[] = {
        "Bret",   "Twyla", "Lorna", "Oswald", "Teodor", "Mara",   "Gil",
        "Hester", "Ivo",   "June",  "Kasper", "Lydia",  "Morten", "Nell",
        "Otto",   "Pia",   "Quinn", "Rosa",   "Sven",   "Tilde",  "Ulla",
        "Vern",   "Wanda", "Yusuf", "Zelda",  "Abner",  "Cora",   "Dewey"};
    static const char* const kLast[] = {
        "Ashdown",   "Calloway", "Dunmore",  "Eastwick", "Fairley", "Goodwin",
        "Holloway",  "Ingram",   "Jessop",   "Kettle",   "Lodge",   "Marlowe",
        "Norwood",   "Oakes",    "Prentice", "Quarles",  "Redfern", "Sawyer",
        "Underhill", "Varley",   "Whitlock", "Yardley"};
    return std::string(kFirst[maker_.Below(int(std::size(kFirst)))]) + " " +
           kLast[maker_.Below(int(std::size(kLast)))];
  }

  // Makes an upper-case name of at most 8 characters plus a type: "moon" with the draw 7 gives
  // MOON7, and "breakfast" is cut to BREAKFAS.
  std::string FileName() {
    std::string name = Word();
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    // Only words of 1 to 4 letters get a number, of one or two digits, so the result has at most 6
    // characters and the cut to 8 never removes the digits.
    if (name.size() < 5) name += std::to_string(maker_.Below(100));
    static const char* const kTypes[] = {".ZIP", ".ARJ", ".LZH", ".TXT",
                                         ".GIF"};
    // The 5 is the size of kTypes and must change with it; the other tables here take their bound
    // from std::size.
    return name.substr(0, 8) + kTypes[maker_.Below(5)];
  }

  std::string Area() {
    static const char* const kAreas[] = {
        "General",   "Trading Post", "Games",    "Sysop",   "Local Net",
        "Tech Talk", "Programming",  "Politics", "Writers", "For Sale"};
    return kAreas[maker_.Below(int(std::size(kAreas)))];
  }

  // A 12-hour time with a or p after it. The hour is drawn as 0 to 11 and 0 is written as 12, so
  // hour 0, minute 5 in the afternoon gives "12:05p".
  std::string Time() {
    int hour = maker_.Below(12), minute = maker_.Below(60);
    bool pm = maker_.Below(2) == 1;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d%c", hour == 0 ? 12 : hour,
                  minute, pm ? 'p' : 'a');
    return text;
  }

  // Gives 0 to below - 1, so below must be at least 1. Where a count of 0 would look odd, as for
  // minutes online or file sizes, the callers write 1 + Below(n) instead.
  std::string Number(int below) { return std::to_string(maker_.Below(below)); }

  // One ordinary line of the day.
  std::string EventLine() {
    // The time is drawn before the kind of line is known. The logon line does not show it, but its
    // draws are still used up.
    std::string line = Time() + " ";
    // Twelve equally likely values: two of them give the "Read msg" line, so it comes up twice as
    // often as any other kind, and default takes only 11.
    switch (maker_.Below(12)) {
      case 0:
        // The speed is a multiple of 2400 from 2400 to 28800, and the node is 1 to 4.
        return "--- " + Caller() + " logged on to node " +
               std::to_string(1 + maker_.Below(4)) + " at " +
               std::to_string(2400 * (1 + maker_.Below(12))) + " baud, call #" +
               Number(90000);
      case 1:
        return line + "Logged off after " +
               std::to_string(1 + maker_.Below(60)) + " min (" + Number(40) +
               " calls today)";
      case 2:
        // The free text after the colon is drawn by Words, so keys turn up in it by chance, as LOD
        // does in "explode" or ARK in "dark".
        return line + "Downloaded " + FileName() + " (" +
               std::to_string(1 + maker_.Below(900)) + "k): " + Words(3, 8);
      case 3:
        return line + "Uploaded " + FileName() + " (" +
               std::to_string(1 + maker_.Below(900)) + "k) to " + Area() +
               ": " + Words(3, 8);
      case 4:
      case 5:
        return line + "Read msg #" + Number(20000) + " in " + Area() + ": \"" +
               Words(2, 7) + "\"";
      case 6:
        return line + "Posted msg #" + Number(20000) + " to " + Caller() +
               ": \"" + Words(2, 7) + "\"";
      case 7:
        return line + "Searched the file base for \"" + Words(1, 2) + "\", " +
               Number(50) + " found";
      case 8:
        return line + "Voted on \"" + Words(4, 9) +
               "?\": " + (maker_.Below(2) == 0 ? "yes" : "no");
      case 9:
        return line + "Paged the sysop: \"" + Words(3, 9) + "\"";
      case 10:
        return line + "Scanned " + Area() + ", " + Number(60) + " new";
      default:
        return line + "Changed the " + Word() + " setting to " + Word();
    }
  }

  // AnyCase changes only letters, so LORD2 may come out as "lord2" or "LoRd2". A search for the
  // key as the door list spells it would miss such lines.
  std::string DoorLine(const std::string& key) {
    return Time() + " Opened door " + maker_.AnyCase(key);
  }

 private:
  // Everyday English words, most used first.
  static constexpr const char* kWords[] = {
      "the",      "of",        "and",       "to",        "a",
      "in",       "is",        "you",       "that",      "it",
      "for",      "was",       "on",        "are",       "with",
      "as",       "be",        "this",      "have",      "from",
      "or",       "one",       "had",       "by",        "but",
      "not",      "what",      "all",       "were",      "we",
      "when",     "your",      "can",       "said",      "there",
      "use",      "an",        "each",      "which",     "she",
      "do",       "how",       "their",     "if",        "will",
      "up",       "other",     "about",     "out",       "many",
      "then",     "them",      "these",     "so",        "some",
      "her",      "would",     "make",      "like",      "him",
      "into",     "time",      "has",       "look",      "two",
      "more",     "write",     "go",        "see",       "number",
      "no",       "way",       "could",     "people",    "my",
      "than",     "first",     "water",     "been",      "call",
      "who",      "its",       "now",       "find",      "long",
      "down",     "day",       "did",       "get",       "come",
      "made",     "may",       "part",      "over",      "new",
      "after",    "work",      "know",      "place",     "year",
      "live",     "back",      "give",      "most",      "very",
      "good",     "thing",     "our",       "just",      "name",
      "great",    "help",      "through",   "much",      "before",
      "line",     "right",     "too",       "mean",      "old",
      "any",      "same",      "tell",      "boy",       "follow",
      "came",     "want",      "show",      "also",      "around",
      "form",     "three",     "small",     "set",       "put",
      "end",      "does",      "another",   "well",      "large",
      "must",     "big",       "even",      "such",      "because",
      "turn",     "here",      "why",       "ask",       "went",
      "men",      "read",      "need",      "land",      "different",
      "home",     "us",        "move",      "try",       "kind",
      "hand",     "picture",   "again",     "change",    "off",
      "play",     "spell",     "air",       "away",      "animal",
      "house",    "point",     "page",      "letter",    "mother",
      "answer",   "found",     "study",     "still",     "learn",
      "should",   "world",     "high",      "every",     "near",
      "add",      "food",      "between",   "own",       "below",
      "country",  "plant",     "last",      "school",    "father",
      "keep",     "tree",      "never",     "start",     "city",
      "earth",    "eye",       "light",     "thought",   "head",
      "under",    "story",     "saw",       "left",      "few",
      "while",    "along",     "might",     "close",     "something",
      "seem",     "next",      "hard",      "open",      "example",
      "begin",    "life",      "always",    "those",     "both",
      "paper",    "together",  "got",       "group",     "often",
      "run",      "important", "until",     "children",  "side",
      "feet",     "car",       "mile",      "night",     "walk",
      "white",    "sea",       "began",     "grow",      "took",
      "river",    "four",      "carry",     "state",     "once",
      "book",     "hear",      "stop",      "without",   "second",
      "later",    "miss",      "idea",      "enough",    "eat",
      "face",     "watch",     "far",       "really",    "almost",
      "let",      "above",     "girl",      "sometimes", "mountain",
      "cut",      "young",     "talk",      "soon",      "list",
      "song",     "being",     "leave",     "family",    "body",
      "music",    "color",     "stand",     "sun",       "question",
      "fish",     "area",      "mark",      "dog",       "horse",
      "birds",    "problem",   "complete",  "room",      "knew",
      "since",    "ever",      "piece",     "told",      "usually",
      "friends",  "easy",      "heard",     "order",     "red",
      "door",     "sure",      "become",    "top",       "ship",
      "across",   "today",     "during",    "short",     "better",
      "best",     "however",   "low",       "hours",     "black",
      "products", "happened",  "whole",     "measure",   "remember",
      "early",    "waves",     "reached",   "listen",    "wind",
      "rock",     "space",     "covered",   "fast",      "several",
      "hold",     "himself",   "toward",    "five",      "step",
      "morning",  "passed",    "vowel",     "true",      "hundred",
      "against",  "pattern",   "table",     "north",     "slowly",
      "money",    "map",       "farm",      "pulled",    "draw",
      "voice",    "seen",      "cold",      "cried",     "plan",
      "notice",   "south",     "sing",      "war",       "ground",
      "fall",     "king",      "town",      "unit",      "figure",
      "certain",  "field",     "travel",    "wood",      "fire",
      "upon",     "done",      "english",   "road",      "half",
      "ten",      "fly",       "gave",      "box",       "finally",
      "wait",     "correct",   "oh",        "quickly",   "person",
      "became",   "shown",     "minutes",   "strong",    "verb",
      "stars",    "front",     "feel",      "fact",      "inches",
      "street",   "decided",   "contain",   "course",    "surface",
      "produce",  "building",  "ocean",     "class",     "note",
      "nothing",  "rest",      "carefully", "break",     "download",
      "upload",   "software",  "network",   "twelve",    "twenty",
      "modem",    "board",     "file",      "files",     "message",
      "reply",    "game",      "games",     "score",     "player",
      "sysop",    "forum",     "library",   "breakfast", "bread",
      "melody",   "explode",   "lodge",     "twice",     "archive",
      "usual",    "avoid",     "amazed",    "dark",      "park",
      "moon",     "mood",      "safe",      "office",    "feature",
      "capital",  "spirit",    "vendor",    "corridor",  "management",
      "gold",     "tower",     "slot",      "poker",     "stock",
      "empire",   "chess"};

  Maker maker_;
  // One entry for each word of kWords, in the same order: the chance that a draw gives that word
  // or an earlier one. The entries must stay ascending, since Word searches them with upper_bound.
  std::vector<double> cumulative_;
};

// Whole lines, CR LF ended, of about 64 KiB.
inline std::string WordLogBlock(WordMaker& words,
                                const std::vector<std::string>& keys) {
  std::string block;
  // This must be a reference: draws from a copy would not advance the generator that EventLine
  // uses, and the two would repeat each other's numbers.
  Maker& maker = words.maker();
  // The size is checked only between entries, so a block runs past 65536 bytes by less than its
  // last entry and never ends inside a line or between a door line and its time.
  while (block.size() < (1 << 16)) {
    if (maker.Below(25) == 0) {
      // keys must not be empty, since Below takes the remainder by its size. Each key is equally
      // likely.
      block += words.DoorLine(keys[size_t(maker.Below(int(keys.size())))]);
      block += "\r\n";
      // The time spent comes directly after its door line, with no other event between them. Its
      // hours are 0 or 1, as in "(Spent 01:07:42)".
      block += maker.SpentLine();
    } else {
      block += words.EventLine();
    }
    // Ends the event line or the spent line, whichever branch ran; the door line got its own
    // ending above.
    block += "\r\n";
  }
  return block;
}

}  // namespace quorvel::bench

#endif  // BENCH_WORD_LOG_H_
