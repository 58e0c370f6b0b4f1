// SPDX-License-Identifier: MIT
#include "composer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>

#include "seeded_random.h"
#include "smf.h"

namespace audio {
namespace {

constexpr int kQuarter = 480;
constexpr int kEighth = kQuarter / 2;

int FloorDiv(int a, int b) {
  return (a >= 0) ? a / b : -((-a + b - 1) / b);
}
int Mod(int a, int b) {
  return a - b * FloorDiv(a, b);
}

// ---------------------------------------------------------------------------------------------
// Keys, chords and metre

enum class EMode { MAJOR, MINOR };

// Notes of the key are counted by diatonic index: 0 is the tonic at `tonic`, 7 the octave above.
struct Key {
  int tonic = 60;
  EMode mode = EMode::MAJOR;

  int Pitch(int index) const {
    static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = mode == EMode::MAJOR ? kMajor : kMinor;
    return tonic + 12 * FloorDiv(index, 7) + scale[Mod(index, 7)];
  }

  // The diatonic index whose pitch is nearest at or above `pitch`.
  int IndexAtOrAbove(int pitch) const {
    int index = 7 * FloorDiv(pitch - tonic, 12) - 7;
    while (Pitch(index) < pitch) {
      ++index;
    }
    return index;
  }
};

// A triad or seventh chord on a degree of the key, over a span of ticks. `raised` sharpens the
// seventh degree of the scale (the major dominant of a minor key).
struct Chord {
  int degree = 0;
  bool seventh = false;
  bool raised = false;
  int start = 0;
  int length = 0;

  int End() const { return start + length; }
  int ToneCount() const { return seventh ? 4 : 3; }
  bool Contains(int index) const {
    return ContainsTriad(index) || (seventh && Mod(index - degree, 7) == 6);
  }
  bool ContainsTriad(int index) const {
    const int step = Mod(index - degree, 7);
    return step == 0 || step == 2 || step == 4;
  }
  int Pitch(const Key& key, int index) const {
    return key.Pitch(index) + ((raised && Mod(index, 7) == 6) ? 1 : 0);
  }
  // Pitch class (0-11, relative to C) of chord tone k: 0 root, 1 third, 2 fifth, 3 seventh.
  int ToneClass(const Key& key, int k) const { return Mod(Pitch(key, degree + 2 * k), 12); }
};

// Progressions are written one bar per word, chords sharing a bar joined by '-': roman
// numerals for the degree, '7' for a seventh chord, '+' for the raised leading note.
std::vector<Chord> ParseProgression(std::string_view text, int start, int barTicks) {
  std::vector<Chord> chords;
  std::size_t position = 0;
  int bar = 0;
  while (position < text.size()) {
    while (position < text.size() && text[position] == ' ') {
      ++position;
    }
    if (position == text.size()) {
      break;
    }
    std::size_t end = text.find(' ', position);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view word = text.substr(position, end - position);
    position = end;

    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
      const std::size_t dash = word.find('-', from);
      parts.push_back(word.substr(from, dash == std::string_view::npos ? dash : dash - from));
      if (dash == std::string_view::npos) {
        break;
      }
      from = dash + 1;
    }
    const int each = barTicks / static_cast<int>(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::string numeral;
      Chord chord;
      for (char c : parts[i]) {
        if (c == '7') {
          chord.seventh = true;
        } else if (c == '+') {
          chord.raised = true;
        } else {
          numeral += static_cast<char>(c == 'I' || c == 'V' ? c + ('a' - 'A') : c);
        }
      }
      static constexpr std::string_view kNumerals[] = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
      const auto found = std::find(std::begin(kNumerals), std::end(kNumerals), numeral);
      if (found == std::end(kNumerals)) {
        throw std::invalid_argument("bad chord in progression");
      }
      chord.degree = static_cast<int>(found - std::begin(kNumerals));
      chord.start = start + bar * barTicks + static_cast<int>(i) * each;
      chord.length = each;
      chords.push_back(chord);
    }
    ++bar;
  }
  return chords;
}

const Chord& ChordAt(const std::vector<Chord>& chords, int tick) {
  for (const Chord& chord : chords) {
    if (tick >= chord.start && tick < chord.End()) {
      return chord;
    }
  }
  return tick < chords.front().start ? chords.front() : chords.back();
}

enum class EMeter { FOUR_FOUR, THREE_FOUR, SIX_EIGHT };

int BarTicks(EMeter meter) {
  return meter == EMeter::FOUR_FOUR ? 4 * kQuarter : 3 * kQuarter;
}

// Accented positions of the bar: the first and third beats of 4/4, the downbeat of 3/4, the two
// dotted-quarter pulses of 6/8.
bool IsStrong(EMeter meter, int tickInBar) {
  switch (meter) {
    case EMeter::FOUR_FOUR:
      return tickInBar % (2 * kQuarter) == 0;
    case EMeter::THREE_FOUR:
      return tickInBar == 0;
    case EMeter::SIX_EIGHT:
      return tickInBar % (3 * kEighth) == 0;
  }
  return false;
}

bool IsBeat(EMeter meter, int tickInBar) {
  return tickInBar % (meter == EMeter::SIX_EIGHT ? 3 * kEighth : kQuarter) == 0;
}

// ---------------------------------------------------------------------------------------------
// Rhythm cells: one bar each, in eighths; a negative entry is a rest.

using Cell = std::vector<int>;

struct CellSet {
  std::vector<Cell> motifs;
  std::vector<Cell> cadences;
};

const CellSet& CellsFor(EMeter meter) {
  static const CellSet kFour = {{{2, 2, 2, 2},
                                 {3, 1, 2, 2},
                                 {2, 1, 1, 2, 2},
                                 {3, 1, 3, 1},
                                 {4, 2, 2},
                                 {2, 2, 4},
                                 {1, 1, 2, 2, 2},
                                 {-1, 1, 2, 2, 2},
                                 {3, 1, 4},
                                 {2, 2, 3, 1}},
                                {{2, 6}, {3, 5}, {4, 4}, {8}}};
  static const CellSet kThree = {
      {{2, 2, 2}, {3, 1, 2}, {4, 2}, {2, 1, 1, 2}, {1, 1, 2, 2}, {2, 4}, {-2, 2, 2}},
      {{6}, {2, 4}}};
  static const CellSet kSix = {
      {{2, 1, 2, 1}, {3, 2, 1}, {2, 1, 3}, {3, 3}, {1, 1, 1, 3}, {3, 1, 1, 1}},
      {{6}, {2, 1, 3}, {3, 3}}};
  switch (meter) {
    case EMeter::FOUR_FOUR:
      return kFour;
    case EMeter::THREE_FOUR:
      return kThree;
    case EMeter::SIX_EIGHT:
      return kSix;
  }
  return kFour;
}

// ---------------------------------------------------------------------------------------------
// Melody

struct MelodyNote {
  int start = 0;
  int slot = 0;  // ticks until the next onset of the rhythm
  int index = 0;
  double arch = 0.0;  // 0 at the ends of the phrase, 1 at its height: shapes the dynamics
  bool phraseEnd = false;
};

struct Range {
  int low = 0;
  int high = 0;
  bool Holds(int index) const { return index >= low && index <= high; }
};

struct PhraseShape {
  int startLevel = 0;
  int peakLevel = 0;
  int endLevel = 0;
  bool fullCadence = false;  // ends on the tonic
};

class MelodyWriter {
 public:
  MelodyWriter(SeededRandom& random, EMeter meter, Range range)
      : generator(random), pieceMeter(meter), noteRange(range) {}

  // Writes the bars [firstBar, endBar) of a phrase that begins at phraseStart, continuing from
  // the previous note. The phrase's last note is its cadence.
  void Phrase(const std::vector<Chord>& chords, int phraseStart, const std::vector<Cell>& cells,
              int firstBar, int endBar, const PhraseShape& shape, std::vector<MelodyNote>& notes) {
    const int bar = BarTicks(pieceMeter);
    const int phraseLength = bar * static_cast<int>(cells.size());
    const bool closes = endBar == static_cast<int>(cells.size());
    std::vector<MelodyNote> fresh;
    for (int b = firstBar; b < endBar; ++b) {
      int tick = phraseStart + b * bar;
      for (int units : cells[b]) {
        const int length = std::abs(units) * kEighth;
        if (units > 0) {
          MelodyNote note;
          note.start = tick;
          note.slot = length;
          fresh.push_back(note);
        }
        tick += length;
      }
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      MelodyNote& note = fresh[i];
      const double f = static_cast<double>(note.start - phraseStart) / phraseLength;
      note.arch = std::sin(std::numbers::pi * std::min(1.0, f / 0.65) / 2.0) *
                  (f < 0.65 ? 1.0 : 1.0 - 0.7 * (f - 0.65) / 0.35);
      const bool last = closes && i + 1 == fresh.size();
      const bool beforeLast = closes && i + 2 == fresh.size();
      note.phraseEnd = last;
      note.index = Choose(chords, note, Contour(shape, f), last, beforeLast, shape);
      Step(note.index, !ChordAt(chords, note.start).Contains(note.index));
      notes.push_back(note);
    }
  }

  void Continue(const MelodyNote& note, const std::vector<Chord>& chords) {
    Step(note.index, !ChordAt(chords, note.start).Contains(note.index));
  }

  void SetPrevious(int index) { previousChoice = index; }

 private:
  static double Contour(const PhraseShape& shape, double f) {
    if (f < 0.65) {
      return shape.startLevel +
             (shape.peakLevel - shape.startLevel) * std::sin(std::numbers::pi / 2.0 * f / 0.65);
    }
    return shape.peakLevel + (shape.endLevel - shape.peakLevel) * (f - 0.65) / 0.35;
  }

  int Choose(const std::vector<Chord>& chords, const MelodyNote& note, double target, bool last,
             bool beforeLast, const PhraseShape& shape) {
    const Chord& chord = ChordAt(chords, note.start);
    const int inBar = Mod(note.start, BarTicks(pieceMeter));
    const bool strong = IsStrong(pieceMeter, inBar) || note.slot >= 2 * kQuarter;
    const bool onBeat = IsBeat(pieceMeter, inBar);

    if (last) {
      // The cadence: the tonic for a full close, else the chord tone nearest the contour.
      int best = previousChoice;
      double bestCost = std::numeric_limits<double>::max();
      for (int c = noteRange.low; c <= noteRange.high; ++c) {
        const bool fits = shape.fullCadence ? Mod(c, 7) == 0 : chord.Contains(c);
        if (!fits) {
          continue;
        }
        const double cost = 0.3 * std::abs(c - shape.endLevel) + std::abs(c - previousChoice) +
                            (c == previousChoice ? 4.0 : 0.0);
        if (cost < bestCost) {
          bestCost = cost;
          best = c;
        }
      }
      return best;
    }

    // The next onset's chord, so that a note off the beat can lead into it by step.
    const Chord& next = ChordAt(chords, note.start + note.slot);
    int best = previousChoice;
    double bestCost = std::numeric_limits<double>::max();
    for (int c = previousChoice - 5; c <= previousChoice + 5; ++c) {
      if (!noteRange.Holds(c)) {
        continue;
      }
      const int interval = c - previousChoice;
      const int leap = std::abs(interval);
      const bool inChord = chord.Contains(c);
      static constexpr double kLeapCost[6] = {3.0, 0.0, 0.6, 1.5, 2.5, 4.0};
      double cost = 0.7 * std::abs(c - target) + kLeapCost[leap];
      if (leap == 0 && lastInterval == 0) {
        cost += 4.0;  // no note three times
      }
      if (std::abs(lastInterval) >= 3 && interval * lastInterval > 0) {
        cost += 2.5;  // after a leap, turn back
      } else if (std::abs(lastInterval) >= 3 && leap == 1 && interval * lastInterval < 0) {
        cost -= 0.8;
      }
      if (leap >= 2 && c == beforePrevious) {
        cost += 2.0;  // no see-saw between two notes
      }
      if (reversals >= 1 && interval * lastInterval < 0) {
        cost += 2.0;  // nor a trill
      }
      if (run >= 3 && interval * lastInterval > 0) {
        cost += 1.5;  // long runs one way
      }
      if (previousOutside && leap != 1) {
        cost += 6.0;  // a note outside the chord resolves by step
      }
      if (strong && !inChord) {
        cost += 8.0;  // accented notes belong to the harmony
      } else if (strong && !chord.ContainsTriad(c)) {
        cost += 1.0;  // a seventh is a colour, not a resting point
      } else if (onBeat && !inChord) {
        cost += 1.5;  // a passing note on a weak beat
      }
      if (!strong && !inChord && leap != 1) {
        cost += 4.0;  // passing and neighbour notes are approached by step
      }
      if (!strong && !next.Contains(c) && !next.Contains(c + 1) && !next.Contains(c - 1)) {
        cost += 1.5;
      }
      // A full close is approached by step, from the second or the seventh degree.
      if (beforeLast && shape.fullCadence && Mod(c, 7) != 1 && Mod(c, 7) != 6) {
        cost += 3.0;
      }
      // The augmented second between the minor sixth and the raised seventh.
      if (chord.raised && Mod(c, 7) == 5) {
        cost += 5.0;
      }
      cost += 1.3 * generator.Unit();
      if (cost < bestCost) {
        bestCost = cost;
        best = c;
      }
    }
    return best;
  }

  void Step(int index, bool outside) {
    const int interval = index - previousChoice;
    run = (interval != 0 && interval * lastInterval > 0) ? run + 1 : 1;
    reversals = (interval * lastInterval < 0) ? reversals + 1 : 0;
    lastInterval = interval;
    beforePrevious = previousChoice;
    previousChoice = index;
    previousOutside = outside;
  }

  SeededRandom& generator;
  EMeter pieceMeter;
  Range noteRange;
  int previousChoice = 0;
  int beforePrevious = 0;
  int lastInterval = 0;
  int run = 0;
  int reversals = 0;
  bool previousOutside = false;
};

// Copies the notes of one bar to another, moved by `shift` degrees, and moves accented notes
// that fall outside the new chord to the nearest chord tone.
void CopyBar(const std::vector<MelodyNote>& source, int fromStart, int toStart, int barTicks,
             int shift, const std::vector<Chord>& chords, EMeter meter, Range range,
             std::vector<MelodyNote>& out) {
  std::vector<MelodyNote> copied;
  for (const MelodyNote& n : source) {
    if (n.start >= fromStart && n.start < fromStart + barTicks) {
      MelodyNote c = n;
      c.start = n.start - fromStart + toStart;
      c.index += shift;
      const Chord& chord = ChordAt(chords, c.start);
      const int inBar = Mod(c.start, barTicks);
      const bool strong = IsStrong(meter, inBar) || c.slot >= 2 * kQuarter;
      if (strong && !chord.Contains(c.index)) {
        const int toward = shift >= 0 ? 1 : -1;
        c.index += chord.Contains(c.index + toward) ? toward : -toward;
      }
      if (!range.Holds(c.index)) {
        return;  // leave `out` unchanged: the caller writes the bar afresh
      }
      copied.push_back(c);
    }
  }
  out.insert(out.end(), copied.begin(), copied.end());
}

// Cells for the bars of the two phrases of a section.
struct SectionRhythm {
  std::vector<Cell> first;
  std::vector<Cell> second;
};

SectionRhythm ChooseRhythm(SeededRandom& random, EMeter meter, int phraseBars) {
  const CellSet& set = CellsFor(meter);
  std::vector<int> order(set.motifs.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<int>(i);
  }
  for (std::size_t i = order.size() - 1; i > 0; --i) {
    std::swap(order[i], order[random.Below(static_cast<int>(i) + 1)]);
  }
  const Cell& m1 = set.motifs[order[0]];
  const Cell& m2 = set.motifs[order[1]];
  const Cell& m3 = set.motifs[order[2]];
  const Cell& m4 = set.motifs[order[3]];
  const Cell& c1 = set.cadences[random.Below(static_cast<int>(set.cadences.size()))];
  const Cell& c2 = set.cadences[random.Below(static_cast<int>(set.cadences.size()))];
  if (phraseBars == 4) {
    return {{m1, m2, m1, c1}, {m1, m2, m3, c2}};
  }
  return {{m1, m2, m1, m3, m1, m2, m4, c1}, {m1, m2, m1, m3, m2, m4, m3, c2}};
}

// Two phrases over the chords of one section (ticks from 0): the second begins like the first
// and closes on the tonic when `close` is set, else on the last chord.
std::vector<MelodyNote> SectionMelody(SeededRandom& random, const std::vector<Chord>& chords,
                                      EMeter meter, int phraseBars, Range range, int lift,
                                      bool close) {
  const int bar = BarTicks(meter);
  const SectionRhythm rhythm = ChooseRhythm(random, meter, phraseBars);
  MelodyWriter writer(random, meter, range);
  std::vector<MelodyNote> notes;

  const int span = range.high - range.low;
  const int home = range.low + span / 3 + lift;
  // Start on a tone of the first chord near the lower middle of the range.
  int startLevel = home;
  while (!chords.front().ContainsTriad(startLevel)) {
    ++startLevel;
  }
  writer.SetPrevious(startLevel - 1);

  const int peak1 = std::min(range.high - 1, startLevel + 3 + random.Below(3));
  const int peak2 = std::min(range.high, peak1 + random.Below(2) + 1);
  int tonicLevel = 7 * FloorDiv(home, 7);
  if (home - tonicLevel > 3) {
    tonicLevel += 7;
  }
  if (tonicLevel < range.low) {
    tonicLevel += 7;
  }

  // First phrase, ending open. Its third bar may repeat the first as a sequence, a step higher.
  const PhraseShape open{startLevel, peak1, startLevel + 1, false};
  const int firstBars = static_cast<int>(rhythm.first.size());
  writer.Phrase(chords, 0, rhythm.first, 0, 2, open, notes);
  bool sequenced = false;
  if (phraseBars == 4 && random.Chance(0.6)) {
    const std::vector<MelodyNote> opening = notes;
    CopyBar(opening, 0, 2 * bar, bar, 1, chords, meter, range, notes);
    sequenced = notes.size() > opening.size();
    if (sequenced) {
      writer.Continue(notes.back(), chords);
    }
  }
  writer.Phrase(chords, 0, rhythm.first, sequenced ? 3 : 2, firstBars, open, notes);

  // Second phrase: its first half repeats the first phrase's, then a new continuation.
  const int phraseTicks = phraseBars * bar;
  const int copyBars = phraseBars / 2;
  const std::vector<MelodyNote> firstPhrase = notes;
  int resume = 0;
  while (resume < copyBars) {
    const std::size_t before = notes.size();
    CopyBar(firstPhrase, resume * bar, phraseTicks + resume * bar, bar, 0, chords, meter, range,
            notes);
    if (notes.size() == before) {
      break;
    }
    ++resume;
  }
  if (resume > 0) {
    writer.Continue(notes.back(), chords);
  }
  const PhraseShape shut{startLevel, peak2, close ? tonicLevel : startLevel + 2, close};
  writer.Phrase(chords, phraseTicks, rhythm.second, resume, static_cast<int>(rhythm.second.size()),
                shut, notes);
  return notes;
}

// A varied repeat: some notes split in two, filling a third with a passing note or adding an
// upper neighbour before a repeated note.
std::vector<MelodyNote> Ornament(SeededRandom& random, const std::vector<MelodyNote>& notes,
                                 double chance) {
  std::vector<MelodyNote> out;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const MelodyNote& n = notes[i];
    const bool hasNext =
        i + 1 < notes.size() && !n.phraseEnd && notes[i + 1].start == n.start + n.slot;
    if (hasNext && n.slot >= kQuarter && n.slot % kEighth == 0 && random.Chance(chance)) {
      const int gap = notes[i + 1].index - n.index;
      if (std::abs(gap) == 2 || gap == 0) {
        MelodyNote a = n;
        MelodyNote b = n;
        a.slot = n.slot - kEighth;
        b.start = n.start + a.slot;
        b.slot = kEighth;
        b.index = gap == 0 ? n.index + 1 : n.index + gap / 2;
        out.push_back(a);
        out.push_back(b);
        continue;
      }
    }
    out.push_back(n);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Accompaniment

struct PlayedNote {
  int start = 0;
  int length = 0;
  int pitch = 0;
  int velocity = 0;
};
using Part = std::vector<PlayedNote>;

int NearestWithClass(int pitchClass, int near, int low, int high) {
  int best = -1;
  for (int p = low; p <= high; ++p) {
    if (Mod(p, 12) == pitchClass && (best < 0 || std::abs(p - near) < std::abs(best - near))) {
      best = p;
    }
  }
  return best;
}

// A close voicing of the chord within [low, high], moving as little as possible from the
// previous one.
std::vector<int> Voice(const Key& key, const Chord& chord, int low, int high,
                       const std::vector<int>& previous) {
  const int count = chord.ToneCount();
  const double centre = (low + high) / 2.0;
  std::vector<int> best;
  double bestCost = std::numeric_limits<double>::max();
  for (int inversion = 0; inversion < count; ++inversion) {
    for (int octave = 0; octave < 2; ++octave) {
      std::vector<int> v;
      int p = NearestWithClass(chord.ToneClass(key, inversion), low, low, low + 11) + 12 * octave;
      v.push_back(p);
      for (int k = 1; k < count; ++k) {
        const int pc = chord.ToneClass(key, (inversion + k) % count);
        do {
          ++p;
        } while (Mod(p, 12) != pc);
        v.push_back(p);
      }
      if (v.back() > high) {
        continue;
      }
      double mean = 0;
      for (int x : v) {
        mean += x;
      }
      mean /= count;
      double cost = 0.4 * std::abs(mean - centre);
      for (int x : v) {
        int nearest = 1000;
        for (int y : previous) {
          nearest = std::min(nearest, std::abs(x - y));
        }
        cost += previous.empty() ? 0 : nearest;
      }
      if (cost < bestCost) {
        bestCost = cost;
        best = v;
      }
    }
  }
  return best;
}

// Chord tones upwards from the root at or above `low`.
std::vector<int> Ladder(const Key& key, const Chord& chord, int low, int count) {
  std::vector<int> ladder;
  int p = NearestWithClass(chord.ToneClass(key, 0), low + 6, low, low + 11);
  for (; ladder.size() < static_cast<std::size_t>(count); ++p) {
    for (int t = 0; t < chord.ToneCount(); ++t) {
      if (Mod(p, 12) == chord.ToneClass(key, t)) {
        ladder.push_back(p);
        break;
      }
    }
  }
  return ladder;
}

// Sorts a part and shortens any note that would still sound when the same pitch starts again.
void Tidy(Part& part) {
  std::stable_sort(part.begin(), part.end(),
                   [](const PlayedNote& a, const PlayedNote& b) { return a.start < b.start; });
  for (std::size_t i = 0; i < part.size(); ++i) {
    for (std::size_t j = i + 1; j < part.size() && part[j].start < part[i].start + part[i].length;
         ++j) {
      if (part[j].pitch == part[i].pitch) {
        part[i].length = std::max(1, part[j].start - part[i].start - 10);
      }
    }
  }
  part.erase(
      std::remove_if(part.begin(), part.end(), [](const PlayedNote& n) { return n.length <= 1; }),
      part.end());
}

// Joins a note to the next of the same pitch that starts where (or just after) it ends.
void Tie(Part& part) {
  std::stable_sort(part.begin(), part.end(),
                   [](const PlayedNote& a, const PlayedNote& b) { return a.start < b.start; });
  Part out;
  std::vector<bool> used(part.size(), false);
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (used[i]) {
      continue;
    }
    PlayedNote n = part[i];
    for (std::size_t j = i + 1; j < part.size(); ++j) {
      if (!used[j] && part[j].pitch == n.pitch && part[j].start >= n.start + n.length &&
          part[j].start <= n.start + n.length + 40) {
        n.length = part[j].start + part[j].length - n.start;
        used[j] = true;
      }
    }
    out.push_back(n);
  }
  part = out;
}

enum class EAccompStyle { ARPEGGIO, WALTZ, ALBERTI, COMP };
enum class EBassStyle { WHOLE, ROOT_FIFTH, APPROACH, OOM };

// A part's General MIDI program and mixer settings. velocityScale evens out how loudly the
// soundfont's instruments answer the same velocity.
struct Instrument {
  const char* name;
  int program;
  int volume;
  int pan;
  int reverb;
  int chorus;
  double velocityScale = 1.0;
};

struct Pitches {
  int low;
  int high;
};

// Everything that makes one piece itself.
struct PieceDesign {
  const char* title;
  std::uint64_t seed;
  int tonic;  // MIDI note of the key's tonic near the middle of the keyboard
  EMode mode;
  int sharps;  // for the key signature; negative for flats
  EMeter meter;
  double tempo;  // quarter notes per minute
  int phraseBars;
  const char* intro;
  const char* themeA;
  const char* themeB;
  const char* coda;  // its last two bars hold the final tonic
  const char* form;  // the order of the themes between intro and coda
  Instrument lead, second, pad, accomp, bass;
  Pitches leadRange;     // the main theme
  Pitches secondRange;   // the second theme
  Pitches counterRange;  // the second instrument's sustained line under a repeated main theme
  Pitches padRange;
  int accompLow;
  int bassLow;
  EAccompStyle accompStyle;
  int accompStep;                  // ticks between arpeggio notes
  std::vector<int> accompPattern;  // steps up the chord, one per arpeggio note
  int ringSteps;                   // how many steps an arpeggio note sounds
  EBassStyle bassStyle;
};

// Dynamics: a velocity from a base level, the section's intensity, an accent and a little
// variation.
int Velocity(SeededRandom& random, double base, double intensity, double accent) {
  const int v = static_cast<int>(std::lround(base * intensity + accent)) + random.Between(-3, 3);
  return std::clamp(v, 20, 118);
}

class Arranger {
 public:
  Arranger(const PieceDesign& piece, const Key& key, SeededRandom& random)
      : pieceDesign(piece), pieceKey(key), generator(random), currentBar(BarTicks(piece.meter)) {}

  void Pad(const std::vector<Chord>& chords, double intensity, Part& out) {
    for (const Chord& chord : chords) {
      padVoicing =
          Voice(pieceKey, chord, pieceDesign.padRange.low, pieceDesign.padRange.high, padVoicing);
      for (int p : padVoicing) {
        out.push_back({chord.start, chord.length - 15, p, Velocity(generator, 56, intensity, 0)});
      }
    }
  }

  // `lift` moves an arpeggio's figure that many chord tones up, for a change of colour.
  void Accompany(const std::vector<Chord>& chords, double intensity, int lift, Part& out) {
    for (const Chord& chord : chords) {
      switch (pieceDesign.accompStyle) {
        case EAccompStyle::ARPEGGIO:
          Arpeggio(chord, intensity, lift, out);
          break;
        case EAccompStyle::WALTZ:
          Waltz(chord, intensity, out);
          break;
        case EAccompStyle::ALBERTI:
          Alberti(chord, intensity, out);
          break;
        case EAccompStyle::COMP:
          Comp(chord, intensity, out);
          break;
      }
    }
  }

  // The last chord: the accompaniment rolls it once upwards and lets it ring.
  void RollFinal(const Chord& chord, double intensity, Part& out) {
    const int step =
        pieceDesign.accompStyle == EAccompStyle::ARPEGGIO ? pieceDesign.accompStep : kEighth / 2;
    const std::vector<int> ladder = Ladder(pieceKey, chord, pieceDesign.accompLow, 5);
    for (std::size_t k = 0; k < ladder.size(); ++k) {
      const int start = chord.start + static_cast<int>(k) * step;
      out.push_back({start, chord.End() - start - 20, ladder[k],
                     Velocity(generator, 62, intensity, k == 0 ? 6 : 0)});
    }
  }

  void Bass(const std::vector<Chord>& chords, double intensity, bool final, Part& out) {
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const Chord& chord = chords[i];
      const int root = BassNote(chord.ToneClass(pieceKey, 0));
      const int fifth = NearestWithClass(chord.ToneClass(pieceKey, 2), root + 5,
                                         pieceDesign.bassLow, pieceDesign.bassLow + 19);
      const double downbeat = Mod(chord.start, currentBar) == 0 ? 6 : 2;
      const int gap = 20;
      if (final) {
        out.push_back(
            {chord.start, chord.length - gap, root, Velocity(generator, 72, intensity, 4)});
        continue;
      }
      switch (pieceDesign.bassStyle) {
        case EBassStyle::WHOLE:
          out.push_back({chord.start, chord.length - gap, root,
                         Velocity(generator, 72, intensity, downbeat)});
          break;
        case EBassStyle::ROOT_FIFTH: {
          const int half = pieceDesign.meter == EMeter::SIX_EIGHT ? 3 * kEighth : 2 * kQuarter;
          if (chord.length >= 2 * half && pieceDesign.meter != EMeter::THREE_FOUR) {
            for (int t = chord.start, k = 0; t < chord.End(); t += half, ++k) {
              out.push_back({t, half - gap, k % 2 == 0 ? root : fifth,
                             Velocity(generator, 72, intensity, k == 0 ? downbeat : 0)});
            }
          } else {
            out.push_back({chord.start, chord.length - gap, root,
                           Velocity(generator, 72, intensity, downbeat)});
          }
          break;
        }
        case EBassStyle::APPROACH: {
          const Chord* next = i + 1 < chords.size() ? &chords[i + 1] : nullptr;
          if (next != nullptr && chord.length >= 2 * kQuarter &&
              next->ToneClass(pieceKey, 0) != chord.ToneClass(pieceKey, 0)) {
            const int target = NearestWithClass(next->ToneClass(pieceKey, 0), root,
                                                pieceDesign.bassLow, pieceDesign.bassLow + 19);
            // A scale step towards the next root, from the side we are coming from.
            const int targetIndex = pieceKey.IndexAtOrAbove(target);
            const int approach = pieceKey.Pitch(target > root ? targetIndex - 1 : targetIndex + 1);
            out.push_back({chord.start, chord.length - kQuarter - gap, root,
                           Velocity(generator, 72, intensity, downbeat)});
            out.push_back({chord.End() - kQuarter, kQuarter - gap, approach,
                           Velocity(generator, 66, intensity, 0)});
          } else {
            out.push_back({chord.start, chord.length - gap, root,
                           Velocity(generator, 72, intensity, downbeat)});
          }
          break;
        }
        case EBassStyle::OOM: {
          // Root on the downbeat; the fifth when the chord is repeated from the bar before.
          const bool repeated = i > 0 && chords[i - 1].degree == chord.degree;
          const bool lastBar = i + 1 == chords.size();
          out.push_back({chord.start, kQuarter + kEighth, repeated && !lastBar ? fifth : root,
                         Velocity(generator, 74, intensity, downbeat)});
          break;
        }
      }
    }
  }

  // A sustained line through the thirds and sevenths of the chords, within [low, high].
  void Counter(const std::vector<Chord>& chords, int low, int high, double intensity, Part& out) {
    if (counter < low || counter > high) {
      counter = (low + high) / 2;
    }
    for (const Chord& chord : chords) {
      int best = -1;
      for (int k : {1, 3, 2}) {
        if (k >= chord.ToneCount()) {
          continue;
        }
        const int p = NearestWithClass(chord.ToneClass(pieceKey, k), counter, low, high);
        if (p >= 0 && (best < 0 || std::abs(p - counter) < std::abs(best - counter))) {
          best = p;
        }
      }
      if (best < 0) {
        continue;  // no tone of this chord in the range
      }
      counter = best;
      out.push_back({chord.start, chord.length - 30, best, Velocity(generator, 60, intensity, 0)});
    }
  }

 private:
  int BassNote(int pitchClass) {
    bassLine = NearestWithClass(pitchClass, bassLine < 0 ? pieceDesign.bassLow + 6 : bassLine,
                                pieceDesign.bassLow, pieceDesign.bassLow + 14);
    return bassLine;
  }

  void Arpeggio(const Chord& chord, double intensity, int lift, Part& out) {
    const std::vector<int> ladder = Ladder(pieceKey, chord, pieceDesign.accompLow, 10);
    const int step = pieceDesign.accompStep;
    const int count = static_cast<int>(pieceDesign.accompPattern.size());
    for (int t = chord.start; t < chord.End(); t += step) {
      const int position = Mod(t, currentBar) / step;
      const int pitch = ladder[pieceDesign.accompPattern[position % count] + lift];
      const int length = std::min(pieceDesign.ringSteps * step, chord.End() - t) - 10;
      const double accent =
          Mod(t, currentBar) == 0 ? 8 : (IsBeat(pieceDesign.meter, Mod(t, currentBar)) ? 3 : 0);
      out.push_back({t, length, pitch, Velocity(generator, 58, intensity, accent)});
    }
  }

  void Waltz(const Chord& chord, double intensity, Part& out) {
    accompVoicing =
        Voice(pieceKey, chord, pieceDesign.accompLow, pieceDesign.accompLow + 16, accompVoicing);
    for (int t = chord.start; t < chord.End(); t += kQuarter) {
      if (Mod(t, currentBar) == 0) {
        continue;  // the bass has the downbeat
      }
      const double accent = Mod(t, currentBar) == kQuarter ? 3 : 0;
      for (int p : accompVoicing) {
        out.push_back({t, kQuarter - 110, p, Velocity(generator, 50, intensity, accent)});
      }
    }
  }

  void Alberti(const Chord& chord, double intensity, Part& out) {
    accompVoicing =
        Voice(pieceKey, chord, pieceDesign.accompLow, pieceDesign.accompLow + 16, accompVoicing);
    static constexpr int kFigure[4] = {0, 2, 1, 2};
    for (int t = chord.start; t < chord.End(); t += kEighth) {
      const int position = Mod(t, currentBar) / kEighth;
      const int voice = std::min<int>(kFigure[position % 4], accompVoicing.size() - 1);
      const int pitch = voice == 2 ? accompVoicing.back() : accompVoicing[voice];
      const double accent = Mod(t, currentBar) == 0 ? 7 : (position % 2 == 0 ? 2 : 0);
      out.push_back({t, std::min(2 * kEighth, chord.End() - t) - 10, pitch,
                     Velocity(generator, 52, intensity, accent)});
    }
  }

  void Comp(const Chord& chord, double intensity, Part& out) {
    accompVoicing =
        Voice(pieceKey, chord, pieceDesign.accompLow, pieceDesign.accompLow + 17, accompVoicing);
    std::vector<std::pair<int, int>> hits;  // start, length
    if (chord.length >= currentBar) {
      for (int b = chord.start; b < chord.End(); b += currentBar) {
        hits.push_back({b, 3 * kEighth});
        hits.push_back({b + 3 * kEighth, 5 * kEighth});
      }
    } else {
      hits.push_back({chord.start, chord.length});
    }
    for (auto [start, length] : hits) {
      const double accent = Mod(start, currentBar) == 0 ? 4 : -4;
      for (std::size_t k = 0; k < accompVoicing.size(); ++k) {
        // A slight spread from the bottom note up, as a hand would play it.
        const int offset = static_cast<int>(k) * 12;
        out.push_back({start + offset, length - offset - 30, accompVoicing[k],
                       Velocity(generator, 54, intensity, accent)});
      }
    }
  }

  const PieceDesign& pieceDesign;
  const Key& pieceKey;
  SeededRandom& generator;
  int currentBar;
  std::vector<int> padVoicing;
  std::vector<int> accompVoicing;
  int bassLine = -1;
  int counter = 0;
};

// Melody notes at their place in the piece, with legato, a breath at the end of each phrase and
// dynamics that follow the line.
void PlayMelody(SeededRandom& random, const Key& key, const std::vector<Chord>& chords,
                const std::vector<MelodyNote>& notes, int offset, double base, double intensity,
                EMeter meter, Part& out) {
  for (const MelodyNote& n : notes) {
    const int start = n.start + offset;
    const Chord& chord = ChordAt(chords, start);
    const int length = n.slot - (n.phraseEnd ? kEighth / 2 + 40 : 25);
    const double accent = (IsStrong(meter, Mod(start, BarTicks(meter))) ? 5 : 0) + 10 * n.arch;
    out.push_back(
        {start, length, chord.Pitch(key, n.index), Velocity(random, base, intensity, accent)});
  }
}

Range RangeOf(const Key& key, int lowPitch, int highPitch) {
  Range r;
  r.low = key.IndexAtOrAbove(lowPitch);
  r.high = key.IndexAtOrAbove(highPitch + 1) - 1;
  return r;
}

std::vector<Chord> Shifted(std::vector<Chord> chords, int offset) {
  for (Chord& c : chords) {
    c.start += offset;
  }
  return chords;
}

// Controllers of a part's track.
constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
constexpr int kExpressionController = 11;
constexpr int kReverbController = 91;
constexpr int kChorusController = 93;

void AddPart(std::vector<MidiTrack>& tracks, const Instrument& instrument, int channel,
             const Part& part, const std::vector<std::pair<int, int>>& expression) {
  MidiTrack track;
  track.Name(instrument.name);
  track.Program(0, channel, instrument.program);
  track.Control(0, channel, kVolumeController, instrument.volume);
  track.Control(0, channel, kPanController, instrument.pan);
  track.Control(0, channel, kReverbController, instrument.reverb);
  track.Control(0, channel, kChorusController, instrument.chorus);
  for (auto [tick, value] : expression) {
    track.Control(tick, channel, kExpressionController, value);
  }
  for (const PlayedNote& n : part) {
    const int velocity =
        std::clamp(static_cast<int>(std::lround(n.velocity * instrument.velocityScale)), 1, 127);
    track.Note(n.start, n.length, channel, n.pitch, velocity);
  }
  tracks.push_back(std::move(track));
}

// Expression (controller 11) from `from` to `to` between two ticks, one step per eighth.
void Ramp(std::vector<std::pair<int, int>>& out, int begin, int end, int from, int to) {
  for (int t = begin; t <= end; t += kEighth) {
    const double x = end > begin ? static_cast<double>(t - begin) / (end - begin) : 1.0;
    out.push_back({t, static_cast<int>(std::lround(from + (to - from) * x))});
  }
}

// ---------------------------------------------------------------------------------------------
// The course of a piece: intro, the themes in the order of its form, coda. Every piece shares
// these levels; its design gives the rest.

// Chance of an ornament on a note of a theme's varied repeat.
constexpr double kOrnamentChance = 0.35;
// Diatonic steps by which the second theme's melody starts above the first's home level.
constexpr int kSecondThemeLift = 2;
// Base velocities of the melodies: the main theme, the second theme, the coda.
constexpr double kMainThemeVelocity = 84;
constexpr double kSecondThemeVelocity = 80;
constexpr double kCodaVelocity = 80;
// Intensity of each section. The main theme grows with each return but is held back the last
// time; the second theme, the high point, grows too.
constexpr double kIntroIntensity = 0.7;
constexpr double kMainThemeIntensity = 0.8;
constexpr double kMainThemeGrowth = 0.07;
constexpr double kLastMainThemeIntensity = 0.86;
constexpr double kSecondThemeIntensity = 0.94;
constexpr double kSecondThemeGrowth = 0.05;
constexpr double kCodaMelodyIntensity = 0.78;
constexpr double kCodaIntensity = 0.75;
// The lead's line under a repeated second theme: quieter than the section, within an octave
// above the lead's lowest pitch.
constexpr double kUnderSecondThemeIntensity = 0.9;
constexpr int kUnderSecondThemeSpan = 12;
// The accent of the held final tonic.
constexpr double kFinalAccent = 4;
// The coda echoes this many opening bars of the main theme.
constexpr int kEchoBars = 2;
// Expression levels: the pad swells in from kIntroExpression, rises to kSwellExpression halfway
// through each second theme, and everything fades to kFadeExpression over the final chord.
constexpr int kFullExpression = 100;
constexpr int kIntroExpression = 50;
constexpr int kSwellExpression = 112;
constexpr int kFadeExpression = 55;
// The tempo eases off over the last bars, down by this fraction at the very end.
constexpr int kSlowingBars = 3;
constexpr double kSlowing = 0.28;

int BeatsPerBar(EMeter meter) {
  return meter == EMeter::FOUR_FOUR ? 4 : (meter == EMeter::THREE_FOUR ? 3 : 6);
}

int BeatUnit(EMeter meter) {
  return meter == EMeter::SIX_EIGHT ? 8 : 4;
}

// The five parts of a piece and their expression curves.
struct Performance {
  Part lead, second, pad, accomp, bass;
  std::vector<std::pair<int, int>> padExpression;
  std::vector<std::pair<int, int>> allExpression = {{0, kFullExpression}};
};

// The two themes, written once over chords that start at tick 0, each with its varied repeat.
struct Themes {
  std::vector<Chord> chordsA, chordsB;
  int lengthA = 0;
  int lengthB = 0;
  Range leadRange, secondRange;
  std::vector<MelodyNote> themeA, themeA2, themeB, themeB2;
};

Themes WriteThemes(SeededRandom& random, const PieceDesign& piece, const Key& key, int bar) {
  Themes t;
  t.chordsA = ParseProgression(piece.themeA, 0, bar);
  t.chordsB = ParseProgression(piece.themeB, 0, bar);
  t.lengthA = t.chordsA.back().End();
  t.lengthB = t.chordsB.back().End();
  t.leadRange = RangeOf(key, piece.leadRange.low, piece.leadRange.high);
  t.secondRange = RangeOf(key, piece.secondRange.low, piece.secondRange.high);
  t.themeA = SectionMelody(random, t.chordsA, piece.meter, piece.phraseBars, t.leadRange, 0, true);
  t.themeA2 = Ornament(random, t.themeA, kOrnamentChance);
  t.themeB = SectionMelody(random, t.chordsB, piece.meter, piece.phraseBars, t.secondRange,
                           kSecondThemeLift, false);
  t.themeB2 = Ornament(random, t.themeB, kOrnamentChance);
  return t;
}

// Composes one piece. The random draws follow the order of the steps, so the steps keep it.
class Composition {
 public:
  explicit Composition(const PieceDesign& piece)
      : pieceDesign(piece),
        generator(piece.seed),
        pieceKey{piece.tonic, piece.mode},
        currentBar(BarTicks(piece.meter)),
        themeSet(WriteThemes(generator, piece, pieceKey, currentBar)),
        arranger(piece, pieceKey, generator) {}

  std::vector<std::uint8_t> Compose() {
    int now = PlayIntro();
    now = PlayForm(now);
    const int end = PlayCoda(now);
    TidyParts();
    return Encode(end);
  }

 private:
  // Accompaniment alone, the pad swelling in. Returns the tick where it ends.
  int PlayIntro() {
    const std::vector<Chord> chords = ParseProgression(pieceDesign.intro, 0, currentBar);
    arranger.Pad(chords, kIntroIntensity, output.pad);
    arranger.Accompany(chords, kIntroIntensity, 0, output.accomp);
    arranger.Bass(chords, kIntroIntensity, false, output.bass);
    Ramp(output.padExpression, 0, chords.back().End() - kEighth, kIntroExpression, kFullExpression);
    return chords.back().End();
  }

  // The themes in the order of the form, from `now`. Returns the tick where they end.
  int PlayForm(int now) {
    const std::string form = pieceDesign.form;
    int timesA = 0;
    int timesB = 0;
    for (std::size_t s = 0; s < form.size(); ++s) {
      const bool isA = form[s] == 'A';
      const std::vector<Chord> chords = Shifted(isA ? themeSet.chordsA : themeSet.chordsB, now);
      const bool lastA = isA && form.find('A', s + 1) == std::string::npos;
      const int occurrence = isA ? timesA++ : timesB++;
      const double intensity = isA ? (lastA ? kLastMainThemeIntensity
                                            : kMainThemeIntensity + kMainThemeGrowth * occurrence)
                                   : kSecondThemeIntensity + kSecondThemeGrowth * occurrence;
      if (isA) {
        PlayMainTheme(chords, now, occurrence, intensity);
      } else {
        PlaySecondTheme(chords, now, occurrence, intensity);
      }
      arranger.Pad(chords, intensity, output.pad);
      arranger.Accompany(chords, intensity, isA ? 0 : 1, output.accomp);
      arranger.Bass(chords, intensity, false, output.bass);
      now += isA ? themeSet.lengthA : themeSet.lengthB;
    }
    return now;
  }

  // The main theme in the lead; every second time varied, over the second instrument's line.
  void PlayMainTheme(const std::vector<Chord>& chords, int now, int occurrence, double intensity) {
    const bool varied = occurrence % 2 == 1;
    PlayMelody(generator, pieceKey, chords, varied ? themeSet.themeA2 : themeSet.themeA, now,
               kMainThemeVelocity, intensity, pieceDesign.meter, output.lead);
    if (varied) {
      arranger.Counter(chords, pieceDesign.counterRange.low, pieceDesign.counterRange.high,
                       intensity, output.second);
    }
  }

  // The second theme in the second instrument; every second time varied, over a line of the
  // lead. The pad swells a little through it.
  void PlaySecondTheme(const std::vector<Chord>& chords, int now, int occurrence,
                       double intensity) {
    PlayMelody(generator, pieceKey, chords,
               occurrence % 2 == 1 ? themeSet.themeB2 : themeSet.themeB, now, kSecondThemeVelocity,
               intensity, pieceDesign.meter, output.second);
    if (occurrence % 2 == 1) {
      arranger.Counter(chords, pieceDesign.leadRange.low,
                       pieceDesign.leadRange.low + kUnderSecondThemeSpan,
                       intensity * kUnderSecondThemeIntensity, output.lead);
    }
    const int length = themeSet.lengthB;
    Ramp(output.padExpression, now, now + length / 2, kFullExpression, kSwellExpression);
    Ramp(output.padExpression, now + length / 2, now + length - kEighth, kSwellExpression,
         kFullExpression);
  }

  // The opening of the main theme once more, then the tonic held under a slowing tempo and a
  // fading sound. Returns the tick where the final chord ends.
  int PlayCoda(int now) {
    std::vector<Chord> coda = ParseProgression(pieceDesign.coda, now, currentBar);
    const Chord final = JoinLastTwo(coda);
    const std::vector<Chord> codaBody(coda.begin(), coda.end() - 1);
    const std::vector<MelodyNote> echo = CodaEcho(codaBody, now);
    PlayMelody(generator, pieceKey, codaBody, echo, now, kCodaVelocity, kCodaMelodyIntensity,
               pieceDesign.meter, output.lead);
    output.lead.push_back({final.start, final.length - kEighth, pieceKey.Pitch(FinalTonic(echo)),
                           Velocity(generator, kCodaVelocity, kCodaIntensity, kFinalAccent)});
    arranger.Pad(coda, kCodaIntensity, output.pad);
    arranger.Accompany(codaBody, kCodaIntensity, 0, output.accomp);
    arranger.RollFinal(final, kCodaIntensity, output.accomp);
    arranger.Bass(codaBody, kCodaIntensity, false, output.bass);
    arranger.Bass({final}, kCodaIntensity, true, output.bass);
    const int end = final.End();
    Ramp(output.allExpression, final.start + currentBar / 2, end, kFullExpression, kFadeExpression);
    for (const auto& e : output.allExpression) {
      output.padExpression.push_back(e);
    }
    return end;
  }

  // The last two chords of the coda (its final bars) become one, the final chord.
  static Chord JoinLastTwo(std::vector<Chord>& coda) {
    Chord final = coda.back();
    coda.pop_back();
    final.start = coda.back().start;
    final.length += coda.back().length;
    coda.back() = final;
    return final;
  }

  // The main theme's opening bars, fitted to the coda's chords, the last note ending a phrase.
  std::vector<MelodyNote> CodaEcho(const std::vector<Chord>& codaBody, int now) const {
    std::vector<MelodyNote> opening;
    for (const MelodyNote& n : themeSet.themeA) {
      if (n.start < kEchoBars * currentBar) {
        MelodyNote e = n;
        e.phraseEnd = false;
        opening.push_back(e);
      }
    }
    std::vector<MelodyNote> fitted;
    CopyBar(opening, 0, 0, currentBar, 0, Shifted(codaBody, -now), pieceDesign.meter,
            themeSet.leadRange, fitted);
    CopyBar(opening, currentBar, currentBar, currentBar, 0, Shifted(codaBody, -now),
            pieceDesign.meter, themeSet.leadRange, fitted);
    if (!fitted.empty()) {
      fitted.back().phraseEnd = true;
    }
    return fitted;
  }

  // The diatonic index of the held tonic: the one nearest below the echo's last note (or above
  // it, when that is nearer), and within the lead's range.
  int FinalTonic(const std::vector<MelodyNote>& echo) const {
    int tonic = 7 * FloorDiv(echo.empty() ? themeSet.leadRange.low : echo.back().index, 7);
    if (!echo.empty() && echo.back().index - tonic > 5) {
      tonic += 7;
    }
    if (tonic < themeSet.leadRange.low) {
      tonic += 7;
    }
    return tonic;
  }

  void TidyParts() {
    for (Part* part : {&output.lead, &output.second, &output.pad, &output.accomp, &output.bass}) {
      Tidy(*part);
    }
    Tie(output.pad);
    Tie(output.second);
    if (pieceDesign.bassStyle == EBassStyle::WHOLE) {
      Tie(output.bass);
    }
  }

  // The conductor track: names, metre, key and the tempo, easing off over the last bars.
  MidiTrack Conductor(int end) const {
    MidiTrack conductor;
    conductor.Name(pieceDesign.title);
    conductor.TimeSignature(0, BeatsPerBar(pieceDesign.meter), BeatUnit(pieceDesign.meter));
    conductor.KeySignature(0, pieceDesign.sharps, pieceDesign.mode == EMode::MINOR);
    conductor.Tempo(0, pieceDesign.tempo);
    const int slowFrom = end - kSlowingBars * currentBar;
    for (int t = slowFrom; t < end; t += kEighth) {
      const double x = static_cast<double>(t - slowFrom) / (end - slowFrom);
      conductor.Tempo(t, pieceDesign.tempo * (1.0 - kSlowing * x * x));
    }
    return conductor;
  }

  std::vector<std::uint8_t> Encode(int end) const {
    std::vector<MidiTrack> tracks;
    tracks.push_back(Conductor(end));
    AddPart(tracks, pieceDesign.lead, 0, output.lead, output.allExpression);
    AddPart(tracks, pieceDesign.second, 1, output.second, output.allExpression);
    AddPart(tracks, pieceDesign.pad, 2, output.pad, output.padExpression);
    AddPart(tracks, pieceDesign.accomp, 3, output.accomp, output.allExpression);
    AddPart(tracks, pieceDesign.bass, 4, output.bass, output.allExpression);
    // The file ends a beat after the last note, so that the final chord can die away.
    return EncodeSmf(kQuarter, tracks, end + kQuarter);
  }

  const PieceDesign& pieceDesign;
  SeededRandom generator;
  const Key pieceKey;
  const int currentBar;
  const Themes themeSet;
  Arranger arranger;
  Performance output;
};

// General MIDI programs used below (numbered from 0).
constexpr int kPiano = 0;
constexpr int kElectricPiano = 4;
constexpr int kCelesta = 8;
constexpr int kVibraphone = 11;
constexpr int kMarimba = 12;
constexpr int kNylonGuitar = 24;
constexpr int kAcousticBass = 32;
constexpr int kFingerBass = 33;
constexpr int kFretlessBass = 35;
constexpr int kViola = 41;
constexpr int kCello = 42;
constexpr int kContrabass = 43;
constexpr int kPizzicato = 45;
constexpr int kHarp = 46;
constexpr int kStrings = 48;
constexpr int kSlowStrings = 49;
constexpr int kChoir = 52;
constexpr int kFrenchHorn = 60;
constexpr int kOboe = 68;
constexpr int kEnglishHorn = 69;
constexpr int kClarinet = 71;
constexpr int kFlute = 73;
constexpr int kRecorder = 74;
constexpr int kPanFlute = 75;
constexpr int kWarmPad = 89;
constexpr int kHaloPad = 94;

const PieceDesign& Design(int number) {
  static const PieceDesign kPieces[kPieceCount] = {
      {.title = "Lakeside Morning",
       .seed = 0x1A4E51DE,
       .tonic = 62,  // D
       .mode = EMode::MAJOR,
       .sharps = 2,
       .meter = EMeter::FOUR_FOUR,
       .tempo = 76,
       .phraseBars = 4,
       .intro = "I IV I V",
       .themeA = "I vi IV V I vi ii-V I",
       .themeB = "IV iii ii V IV iii vi V",
       .coda = "IV V I I",
       .form = "AABA",
       .lead = {"Flute", kFlute, 100, 60, 70, 10},
       .second = {"Clarinet", kClarinet, 103, 80, 70, 10},
       .pad = {"Strings", kSlowStrings, 90, 48, 80, 30},
       .accomp = {"Guitar", kNylonGuitar, 108, 76, 50, 0},
       .bass = {"Bass", kFingerBass, 115, 64, 30, 0},
       .leadRange = {69, 88},
       .secondRange = {62, 81},
       .counterRange = {57, 69},
       .padRange = {54, 74},
       .accompLow = 45,
       .bassLow = 33,
       .accompStyle = EAccompStyle::ARPEGGIO,
       .accompStep = kEighth,
       .accompPattern = {0, 2, 3, 4, 5, 4, 3, 2},
       .ringSteps = 3,
       .bassStyle = EBassStyle::ROOT_FIFTH},
      {.title = "Old Town Waltz",
       .seed = 0x3A17E5,
       .tonic = 57,  // A
       .mode = EMode::MINOR,
       .sharps = 0,
       .meter = EMeter::THREE_FOUR,
       .tempo = 100,
       .phraseBars = 8,
       .intro = "i i iv V+",
       .themeA = "i iv vii iii vi ii V+ V+ i iv vii iii vi iv V+ i",
       .themeB = "vi vii iii iii vi vii V+ V+ iv vii iii vi iv i V+ V+",
       .coda = "iv V+ i i",
       .form = "AABA",
       .lead = {"Clarinet", kClarinet, 109, 58, 70, 0},
       .second = {"Cello", kCello, 91, 74, 70, 0},
       .pad = {"Strings", kStrings, 42, 40, 80, 20},
       .accomp = {"Piano", kPiano, 127, 70, 50, 0, 1.28},
       .bass = {"Pizzicato", kPizzicato, 100, 60, 40, 0},
       .leadRange = {62, 84},
       .secondRange = {48, 69},
       .counterRange = {50, 64},
       .padRange = {55, 72},
       .accompLow = 55,
       .bassLow = 33,
       .accompStyle = EAccompStyle::WALTZ,
       .accompStep = kQuarter,
       .accompPattern = {},
       .ringSteps = 1,
       .bassStyle = EBassStyle::OOM},
      {.title = "Night Harbour",
       .seed = 0x0EB7A22,
       .tonic = 63,  // E flat
       .mode = EMode::MAJOR,
       .sharps = -3,
       .meter = EMeter::FOUR_FOUR,
       .tempo = 66,
       .phraseBars = 4,
       .intro = "I7 vi7 ii7 V7",
       .themeA = "I7 vi7 ii7 V7 I7 vi7 ii7-V7 I7",
       .themeB = "IV7 iii7 vi7 ii7 IV7 iii7 ii7 V7",
       .coda = "IV7 V7 I7 I7",
       .form = "AABA",
       .lead = {"Vibraphone", kVibraphone, 124, 56, 70, 10},
       .second = {"Flute", kFlute, 100, 82, 70, 10},
       .pad = {"Pad", kWarmPad, 62, 64, 70, 40},
       .accomp = {"Electric Piano", kElectricPiano, 101, 44, 60, 30},
       .bass = {"Bass", kAcousticBass, 127, 64, 30, 0},
       .leadRange = {65, 86},
       .secondRange = {67, 88},
       .counterRange = {58, 72},
       .padRange = {51, 70},
       .accompLow = 53,
       .bassLow = 31,
       .accompStyle = EAccompStyle::COMP,
       .accompStep = kQuarter,
       .accompPattern = {},
       .ringSteps = 1,
       .bassStyle = EBassStyle::APPROACH},
      {.title = "Meadow Song",
       .seed = 0x6E8D0F,
       .tonic = 65,  // F
       .mode = EMode::MAJOR,
       .sharps = -1,
       .meter = EMeter::SIX_EIGHT,
       .tempo = 84,
       .phraseBars = 4,
       .intro = "I I IV V",
       .themeA = "I IV I V I IV V I",
       .themeB = "vi iii IV I ii vi IV V",
       .coda = "IV V I I",
       .form = "AABBA",
       .lead = {"Oboe", kOboe, 95, 66, 70, 0},
       .second = {"Recorder", kRecorder, 90, 84, 70, 0},
       .pad = {"Choir", kChoir, 72, 44, 80, 20},
       .accomp = {"Harp", kHarp, 81, 76, 60, 0},
       .bass = {"Cello", kCello, 79, 56, 50, 0},
       .leadRange = {65, 86},
       .secondRange = {72, 91},
       .counterRange = {60, 72},
       .padRange = {55, 74},
       .accompLow = 41,
       .bassLow = 36,
       .accompStyle = EAccompStyle::ARPEGGIO,
       .accompStep = kEighth,
       .accompPattern = {0, 2, 3, 4, 3, 2},
       .ringSteps = 3,
       .bassStyle = EBassStyle::ROOT_FIFTH},
      {.title = "Distant Hills",
       .seed = 0x5D11A7,
       .tonic = 64,  // E
       .mode = EMode::MINOR,
       .sharps = 1,
       .meter = EMeter::FOUR_FOUR,
       .tempo = 72,
       .phraseBars = 4,
       .intro = "i vi i vi",
       .themeA = "i vi iii vii i vi iv-vii i",
       .themeB = "iv vi iii vii iv vi vii vii",
       .coda = "vi vii i i",
       .form = "AABA",
       .lead = {"Pan Flute", kPanFlute, 107, 64, 75, 10},
       .second = {"Strings", kStrings, 58, 76, 80, 20},
       .pad = {"Halo Pad", kHaloPad, 89, 52, 80, 40},
       .accomp = {"Marimba", kMarimba, 127, 40, 50, 0, 1.2},
       .bass = {"Fretless", kFretlessBass, 107, 64, 30, 0},
       .leadRange = {67, 88},
       .secondRange = {60, 79},
       .counterRange = {59, 71},
       .padRange = {52, 72},
       .accompLow = 52,
       .bassLow = 28,
       .accompStyle = EAccompStyle::ARPEGGIO,
       .accompStep = kEighth,
       .accompPattern = {0, 1, 2, 3, 4, 3, 2, 1},
       .ringSteps = 2,
       .bassStyle = EBassStyle::WHOLE},
      {.title = "Garden Study",
       .seed = 0x7A2D3E,
       .tonic = 67,  // G
       .mode = EMode::MAJOR,
       .sharps = 1,
       .meter = EMeter::FOUR_FOUR,
       .tempo = 88,
       .phraseBars = 4,
       .intro = "I IV I V",
       .themeA = "I IV vi V I IV ii-V I",
       .themeB = "vi iii IV I vi iii ii V",
       .coda = "vi IV I I",
       .form = "AABA",
       .lead = {"Piano", kPiano, 127, 70, 50, 0, 1.3},
       .second = {"Viola", kViola, 91, 86, 70, 10},
       .pad = {"Choir", kChoir, 75, 46, 80, 20},
       .accomp = {"Piano Left", kPiano, 127, 56, 50, 0, 1.3},
       .bass = {"Bass", kAcousticBass, 127, 64, 30, 0},
       .leadRange = {67, 91},
       .secondRange = {55, 76},
       .counterRange = {55, 67},
       .padRange = {55, 74},
       .accompLow = 48,
       .bassLow = 31,
       .accompStyle = EAccompStyle::ALBERTI,
       .accompStep = kEighth,
       .accompPattern = {},
       .ringSteps = 2,
       .bassStyle = EBassStyle::WHOLE},
      {.title = "Evening Fields",
       .seed = 0x2B0B7E,
       .tonic = 58,  // B flat
       .mode = EMode::MAJOR,
       .sharps = -2,
       .meter = EMeter::FOUR_FOUR,
       .tempo = 60,
       .phraseBars = 4,
       .intro = "I IV",
       .themeA = "I iii IV V I iii ii-V I",
       .themeB = "vi IV I V vi IV ii V",
       .coda = "ii V I I",
       .form = "AABA",
       .lead = {"Horn", kFrenchHorn, 90, 60, 80, 10},
       .second = {"English Horn", kEnglishHorn, 106, 80, 80, 10},
       .pad = {"Strings", kStrings, 41, 44, 90, 20},
       .accomp = {"Celesta", kCelesta, 127, 84, 70, 10, 1.15},
       .bass = {"Contrabass", kContrabass, 83, 64, 50, 0},
       .leadRange = {53, 77},
       .secondRange = {64, 81},
       .counterRange = {58, 70},
       .padRange = {53, 72},
       .accompLow = 70,
       .bassLow = 29,
       .accompStyle = EAccompStyle::ARPEGGIO,
       .accompStep = kEighth,
       .accompPattern = {0, 1, 2, 3, 4, 3, 2, 1},
       .ringSteps = 3,
       .bassStyle = EBassStyle::WHOLE},
  };
  return kPieces[number - 1];
}

}  // namespace

std::vector<std::uint8_t> ComposePiece(int number) {
  if (number < 1 || number > kPieceCount) {
    throw std::out_of_range("no such piece");
  }
  return Composition(Design(number)).Compose();
}

}  // namespace audio
