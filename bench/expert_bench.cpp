// SPDX-License-Identifier: MIT
// The Expert's strength, in seeded games on each size:
//
//   expert_bench [--opponent advanced|baseline|self] [--openings N] [--first-opening K]
//                [--sizes 8,12,20,32] [--movetime MS] [--opponent-movetime MS]
//                [--weights F,A,X,S,L] [--jobs J]
//
// Against `advanced` (the default) it plays 2 N games a size with the first move alternating,
// the Expert on the computer's side, as in the program. Against `baseline` (bench/baseline.h,
// a plain alpha-beta at the same time unless told otherwise) and against `self` (the Expert
// with its own weights, by default at a quarter of the time) every seeded opening is played
// twice, the sides swapped. It prints the Expert's score against its target, the depth each
// side reached and its nodes per second. --weights sets the tested Expert's evaluation (the
// order of ExpertWeights), so that `--opponent self` measures a change of weights: that is how
// they are tuned. Each game has its own seed and the game's one random generator, so the jobs
// are separate processes, each playing every J-th game. --first-opening starts at a later
// opening (K counts from 0), so that one measurement may be split over several runs; each game
// is also told on standard error as it ends, so that a run cut short still says what it played.
// Defaults: 100 openings from the first, all four sizes, 400 ms, one job.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/baseline.h"
#include "rules/board.h"
#include "rules/expert.h"
#include "rules/random.h"
#include "rules/searchboard.h"
#include "support/selfplay.h"

namespace {

enum class EOpponent { ADVANCED, BASELINE, SELF };

struct Options {
  EOpponent opponent = EOpponent::ADVANCED;
  int openings = 100;
  int firstOpening = 0;
  int movetime = EXPERT_DEFAULT_MS;
  int opponentMovetime = -1;  // -1: the same, or a quarter against itself
  int jobs = 1;
  std::vector<int> sizes{8, 12, 20, 32};
  ExpertWeights weights;
};

// One game's figures, as a job writes them into its pipe.
struct GameResult {
  int expert = 0;  // the Expert's pieces at the end
  int other = 0;
  int plies = 0;
  int expertFirst = 0;  // 1 when the Expert made the game's first move
  int choices = 0;      // the Expert's
  double longestMs = 0;
  int overBudget = 0;
  long depthSum = 0;
  double nodes = 0;
  double ms = 0;
  int otherChoices = 0;
  long otherDepthSum = 0;
  double otherNodes = 0;
  double otherMs = 0;
};

// Adds a choice to a side's tally.
void Count(const ExpertChoice& choice, int& choices, long& depths, double& nodes, double& ms) {
  ++choices;
  depths += choice.depth;
  nodes += static_cast<double>(choice.nodes);
  ms += choice.elapsedMs;
}

// Against Advanced: the Expert plays the opponent's pieces, as in the program, and Advanced the
// player's, choosing on a copy with the colours swapped as the end of turn does.
GameResult PlayAdvancedGame(int n, int game, const Options& o) {
  SetRandomSeed(static_cast<uint32_t>(game + 1));
  CBoard board(n);
  board.sideToMove = game % 2 == 0 ? SIDE_OPPONENT : SIDE_PLAYER;
  board.EndTurn();
  GameResult result;
  result.expertFirst = board.sideToMove == SIDE_OPPONENT ? 1 : 0;
  std::vector<uint64_t> history;
  while (!board.gameOver) {
    if (board.sideToMove == SIDE_OPPONENT) {
      ExpertRequest request;
      request.budgetMs = o.movetime;
      request.weights = o.weights;
      request.history = history;
      const ExpertChoice choice = ChooseExpertMove(CSearchBoard(board), request);
      Count(choice, result.choices, result.depthSum, result.nodes, result.ms);
      result.longestMs = std::max(result.longestMs, choice.elapsedMs);
      result.overBudget += choice.elapsedMs > o.movetime;
      board.ChooseMove(choice.move.from, choice.move.to, true);
      if (board.gameOver) {
        break;
      }
      board.ComputerMove(true);
      board.EndTurn();
    } else if (!PlayerComputerMove(board)) {
      break;
    }
    history.push_back(CSearchBoard(board).Hash());
    ++result.plies;
  }
  board.RecountPieces();
  result.expert = board.opponentCount;
  result.other = board.playerCount;
  return result;
}

// Against the baseline or itself: opening game / 2 from its seed, the Expert on the player's
// side in the even game and on the opponent's in the odd one, the player's side moving first.
// A game that reaches the ply cap is judged by its pieces.
GameResult PlaySwappedGame(int n, int game, const Options& o) {
  SetRandomSeed(static_cast<uint32_t>(game / 2 + 1));
  CBoard start(n);
  start.sideToMove = SIDE_PLAYER;
  CSearchBoard board(start);
  const int expertSide = game % 2 == 0 ? CSearchBoard::PLAYER : CSearchBoard::OPPONENT;
  const int otherMs = o.opponentMovetime > 0          ? o.opponentMovetime
                      : o.opponent == EOpponent::SELF ? std::max(1, o.movetime / 4)
                                                      : o.movetime;
  GameResult result;
  result.expertFirst = board.SideToMove() == expertSide ? 1 : 0;
  std::vector<uint64_t> history{board.Hash()};
  const int cap = 4 * n * n;
  while (!board.IsGameOver() && result.plies < cap) {
    ExpertChoice choice;
    if (board.SideToMove() == expertSide) {
      ExpertRequest request;
      request.budgetMs = o.movetime;
      request.weights = o.weights;
      request.history = history;
      choice = ChooseExpertMove(board, request);
      Count(choice, result.choices, result.depthSum, result.nodes, result.ms);
      result.longestMs = std::max(result.longestMs, choice.elapsedMs);
      result.overBudget += choice.elapsedMs > o.movetime;
    } else if (o.opponent == EOpponent::SELF) {
      ExpertRequest request;
      request.budgetMs = otherMs;
      request.history = history;
      choice = ChooseExpertMove(board, request);
      Count(choice, result.otherChoices, result.otherDepthSum, result.otherNodes, result.otherMs);
    } else {
      choice = ChooseBaselineMove(board, otherMs);
      Count(choice, result.otherChoices, result.otherDepthSum, result.otherNodes, result.otherMs);
    }
    if (choice.move.from < 0 || !board.IsLegal(choice.move.from, choice.move.to)) {
      std::fprintf(stderr, "expert_bench: an illegal move in game %d on %d x %d\n", game, n, n);
      std::exit(1);
    }
    CSearchBoard::Undo undo;
    board.Make(choice.move, undo);
    history.push_back(board.Hash());
    ++result.plies;
  }
  result.expert = board.Count(expertSide);
  result.other = board.Count(expertSide ^ 1);
  return result;
}

std::vector<int> ParseSizes(const char* text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const int n = std::atoi(item.c_str());
    if (!IsValidBoardSize(n)) {
      std::fprintf(stderr, "expert_bench: %s is not a board size (even, 8 to 32)\n", item.c_str());
      std::exit(2);
    }
    sizes.push_back(n);
  }
  return sizes;
}

int ParseCount(const char* name, const char* text, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < low || value > high) {
    std::fprintf(stderr, "expert_bench: %s takes a number from %d to %d\n", name, low, high);
    std::exit(2);
  }
  return static_cast<int>(value);
}

ExpertWeights ParseWeights(const char* text) {
  ExpertWeights w;
  int* const fields[] = {&w.frontier, &w.alone, &w.exposed, &w.swing, &w.swingLarge};
  std::stringstream in(text);
  std::string item;
  size_t k = 0;
  while (std::getline(in, item, ',')) {
    if (k >= std::size(fields)) {
      break;
    }
    *fields[k++] = ParseCount("--weights", item.c_str(), 0, 1000);
  }
  if (k != std::size(fields)) {
    std::fprintf(stderr, "expert_bench: --weights takes five numbers, F,A,X,S,L\n");
    std::exit(2);
  }
  return w;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (std::strcmp(arg, "--openings") == 0) {
      o.openings = ParseCount(arg, value, 1, 100000);
    } else if (std::strcmp(arg, "--first-opening") == 0) {
      o.firstOpening = ParseCount(arg, value, 0, 100000);
    } else if (std::strcmp(arg, "--movetime") == 0) {
      o.movetime = ParseCount(arg, value, 1, EXPERT_MAX_MS);
    } else if (std::strcmp(arg, "--opponent-movetime") == 0) {
      o.opponentMovetime = ParseCount(arg, value, 1, EXPERT_MAX_MS);
    } else if (std::strcmp(arg, "--jobs") == 0) {
      o.jobs = ParseCount(arg, value, 1, 64);
    } else if (std::strcmp(arg, "--sizes") == 0) {
      o.sizes = ParseSizes(value);
    } else if (std::strcmp(arg, "--weights") == 0) {
      o.weights = ParseWeights(value);
    } else if (std::strcmp(arg, "--opponent") == 0 &&
               (std::strcmp(value, "advanced") == 0 || std::strcmp(value, "baseline") == 0 ||
                std::strcmp(value, "self") == 0)) {
      o.opponent = value[0] == 'a'   ? EOpponent::ADVANCED
                   : value[0] == 'b' ? EOpponent::BASELINE
                                     : EOpponent::SELF;
    } else {
      std::fprintf(
          stderr,
          "usage: expert_bench [--opponent advanced|baseline|self] [--openings N] "
          "[--first-opening K] [--sizes 8,12,20,32] [--movetime MS] [--opponent-movetime MS] "
          "[--weights F,A,X,S,L] [--jobs J]\n");
      std::exit(2);
    }
    ++i;
  }
  return o;
}

// The target of a size: what the Expert should score at least.
double Target(const Options& o, int n) {
  switch (o.opponent) {
    case EOpponent::ADVANCED:
      return n == 8 ? 95.0 : 90.0;
    case EOpponent::BASELINE:
      return n <= 12 ? 75.0 : 60.0;
    case EOpponent::SELF:
      return 50.0;  // more than even
  }
  return 50.0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  const char* names[] = {"Advanced", "the baseline", "itself"};
  const int otherMs = o.opponentMovetime > 0          ? o.opponentMovetime
                      : o.opponent == EOpponent::SELF ? std::max(1, o.movetime / 4)
                                                      : o.movetime;
  // Game g is opening g / 2 (from 0), played twice.
  const int firstGame = 2 * o.firstOpening;
  const int endGame = firstGame + 2 * o.openings;
  std::printf(
      "Expert (%d ms a move, weights %d,%d,%d,%d,%d) against %s (%d ms), openings %d to %d "
      "a size, each played twice (%s)\n",
      o.movetime, o.weights.frontier, o.weights.alone, o.weights.exposed, o.weights.swing,
      o.weights.swingLarge, names[static_cast<int>(o.opponent)],
      o.opponent == EOpponent::ADVANCED ? 0 : otherMs, o.firstOpening,
      o.firstOpening + o.openings - 1,
      o.opponent == EOpponent::ADVANCED ? "first move alternating" : "sides swapped");
  std::fflush(stdout);
  for (int n : o.sizes) {
    // Every job plays every jobs-th game and writes one line a game into its pipe.
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int job = 0; job < o.jobs; ++job) {
      int fds[2];
      if (pipe(fds) != 0) {
        std::perror("expert_bench: pipe");
        return 1;
      }
      const pid_t pid = fork();
      if (pid < 0) {
        std::perror("expert_bench: fork");
        return 1;
      }
      if (pid == 0) {
        close(fds[0]);
        FILE* out = fdopen(fds[1], "w");
        for (int game = firstGame + job; game < endGame; game += o.jobs) {
          const GameResult r = o.opponent == EOpponent::ADVANCED ? PlayAdvancedGame(n, game, o)
                                                                 : PlaySwappedGame(n, game, o);
          std::fprintf(stderr,
                       "game %d on %d x %d: Expert %d, other %d, %d plies, Expert %s, depth %.1f, "
                       "%.0f nodes/s; other depth %.1f, %.0f nodes/s\n",
                       game, n, n, r.expert, r.other, r.plies, r.expertFirst ? "first" : "second",
                       r.choices ? static_cast<double>(r.depthSum) / r.choices : 0.0,
                       r.ms > 0 ? r.nodes / (r.ms / 1000.0) : 0.0,
                       r.otherChoices ? static_cast<double>(r.otherDepthSum) / r.otherChoices : 0.0,
                       r.otherMs > 0 ? r.otherNodes / (r.otherMs / 1000.0) : 0.0);
          std::fprintf(out, "%d %d %d %d %d %.3f %d %ld %.0f %.3f %d %ld %.0f %.3f\n", r.expert,
                       r.other, r.plies, r.expertFirst, r.choices, r.longestMs, r.overBudget,
                       r.depthSum, r.nodes, r.ms, r.otherChoices, r.otherDepthSum, r.otherNodes,
                       r.otherMs);
          std::fflush(out);
        }
        std::fclose(out);
        _exit(0);
      }
      close(fds[1]);
      pipes.push_back(fds[0]);
      children.push_back(pid);
    }
    int wins = 0;
    int halves[2] = {0, 0};
    int bySide[2] = {0, 0};
    int losses = 0;
    int draws = 0;
    int longestGame = 0;
    GameResult sum;
    for (int fd : pipes) {
      FILE* in = fdopen(fd, "r");
      GameResult r;
      while (std::fscanf(in, "%d %d %d %d %d %lf %d %ld %lf %lf %d %ld %lf %lf", &r.expert,
                         &r.other, &r.plies, &r.expertFirst, &r.choices, &r.longestMs,
                         &r.overBudget, &r.depthSum, &r.nodes, &r.ms, &r.otherChoices,
                         &r.otherDepthSum, &r.otherNodes, &r.otherMs) == 14) {
        wins += r.expert > r.other;
        losses += r.expert < r.other;
        draws += r.expert == r.other;
        // Points in halves, and games, for the Expert moving first and second.
        const int side = r.expertFirst ? 0 : 1;
        halves[side] += r.expert > r.other ? 2 : r.expert == r.other ? 1 : 0;
        ++bySide[side];
        longestGame = std::max(longestGame, r.plies);
        sum.choices += r.choices;
        sum.overBudget += r.overBudget;
        sum.depthSum += r.depthSum;
        sum.nodes += r.nodes;
        sum.ms += r.ms;
        sum.longestMs = std::max(sum.longestMs, r.longestMs);
        sum.otherChoices += r.otherChoices;
        sum.otherDepthSum += r.otherDepthSum;
        sum.otherNodes += r.otherNodes;
        sum.otherMs += r.otherMs;
      }
      std::fclose(in);
    }
    for (pid_t pid : children) {
      waitpid(pid, nullptr, 0);
    }
    const int played = wins + losses + draws;
    const double rate = played ? 100.0 * (wins + 0.5 * draws) / played : 0.0;
    const double target = Target(o, n);
    const bool met = o.opponent == EOpponent::SELF ? rate > target : rate >= target;
    // The score's standard error, from the spread of the games' points (1, 1/2 or 0).
    const double p = rate / 100.0;
    const double spread = wins * (1 - p) * (1 - p) + draws * (0.5 - p) * (0.5 - p) + losses * p * p;
    const double error = played > 1 ? 100.0 * std::sqrt(spread / (played - 1) / played) : 0.0;
    std::printf(
        "%2d x %-2d  games %4d  won %4d  lost %3d  drawn %3d  score %5.1f %% (+-%.1f) (target "
        "%s%.0f %%: %s)  longest game %d plies\n",
        n, n, played, wins, losses, draws, rate, error,
        o.opponent == EOpponent::SELF ? "above " : "", target, met ? "met" : "NOT met",
        longestGame);
    std::printf("         moving first: %.1f %% of %d games, moving second: %.1f %% of %d games\n",
                bySide[0] ? 50.0 * halves[0] / bySide[0] : 0.0, bySide[0],
                bySide[1] ? 50.0 * halves[1] / bySide[1] : 0.0, bySide[1]);
    std::printf(
        "         Expert: average depth %.1f, %.0f nodes/s, longest choice %.1f ms, %d of "
        "%d over %d ms\n",
        sum.choices ? static_cast<double>(sum.depthSum) / sum.choices : 0.0,
        sum.ms > 0 ? sum.nodes / (sum.ms / 1000.0) : 0.0, sum.longestMs, sum.overBudget,
        sum.choices, o.movetime);
    if (sum.otherChoices) {
      std::printf("         %s: average depth %.1f, %.0f nodes/s\n",
                  o.opponent == EOpponent::SELF ? "Itself" : "Baseline",
                  static_cast<double>(sum.otherDepthSum) / sum.otherChoices,
                  sum.otherMs > 0 ? sum.otherNodes / (sum.otherMs / 1000.0) : 0.0);
    }
    std::fflush(stdout);
  }
  return 0;
}
