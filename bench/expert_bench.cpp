// SPDX-License-Identifier: MIT
// The Expert against the Advanced computer: seeded games on each size, the first move
// alternating between the two, with the Expert's win rate, its deepest and average search and
// its longest choice against the time budget.
//
//   expert_bench [--games N] [--sizes 8,12,20,32] [--movetime MS] [--jobs J]
//
// Defaults: 200 games a size, sizes 8, 12, 20 and 32, 400 ms, one job. Each game has its own
// seed (its number) and the game's one random generator, so the jobs are separate processes,
// each playing every J-th game.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "rules/board.h"
#include "rules/expert.h"
#include "rules/random.h"
#include "rules/searchboard.h"
#include "support/selfplay.h"

namespace {

struct GameResult {
  int expert = 0;  // the Expert's pieces at the end
  int advanced = 0;
  int choices = 0;
  double longestMs = 0;
  int overBudget = 0;
  long depthSum = 0;
};

// One game: the Expert plays the opponent's pieces, as in the program, and Advanced the
// player's, choosing on a copy with the colours swapped as the end of turn does.
GameResult PlayGame(int n, int game, int movetime) {
  SetRandomSeed(static_cast<uint32_t>(game + 1));
  CBoard board(n);
  board.sideToMove = game % 2 == 0 ? SIDE_OPPONENT : SIDE_PLAYER;
  board.EndTurn();
  GameResult result;
  while (!board.gameOver) {
    if (board.sideToMove == SIDE_OPPONENT) {
      const ExpertChoice choice = ChooseExpertMove(CSearchBoard(board), movetime);
      ++result.choices;
      result.longestMs = std::max(result.longestMs, choice.elapsedMs);
      result.overBudget += choice.elapsedMs > movetime;
      result.depthSum += choice.depth;
      board.ChooseMove(choice.move.from, choice.move.to, true);
      if (board.gameOver) {
        break;
      }
      board.ComputerMove(true);
      board.EndTurn();
    } else if (!PlayerComputerMove(board)) {
      break;
    }
  }
  board.RecountPieces();
  result.expert = board.opponentCount;
  result.advanced = board.playerCount;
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

}  // namespace

int main(int argc, char** argv) {
  int games = 200;
  int movetime = EXPERT_DEFAULT_MS;
  int jobs = 1;
  std::vector<int> sizes{8, 12, 20, 32};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (std::strcmp(arg, "--games") == 0) {
      games = ParseCount(arg, value, 1, 100000);
    } else if (std::strcmp(arg, "--movetime") == 0) {
      movetime = ParseCount(arg, value, 1, EXPERT_MAX_MS);
    } else if (std::strcmp(arg, "--jobs") == 0) {
      jobs = ParseCount(arg, value, 1, 64);
    } else if (std::strcmp(arg, "--sizes") == 0) {
      sizes = ParseSizes(value);
    } else {
      std::fprintf(stderr,
                   "usage: expert_bench [--games N] [--sizes 8,12,20,32] [--movetime MS] "
                   "[--jobs J]\n");
      return 2;
    }
    ++i;
  }
  std::printf("Expert (%d ms a move) against Advanced, %d games a size, first move alternating\n",
              movetime, games);
  for (int n : sizes) {
    // Every job plays every jobs-th game and writes one line a game into its pipe.
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int job = 0; job < jobs; ++job) {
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
        for (int game = job; game < games; game += jobs) {
          const GameResult r = PlayGame(n, game, movetime);
          std::fprintf(out, "%d %d %d %.3f %d %ld\n", r.expert, r.advanced, r.choices, r.longestMs,
                       r.overBudget, r.depthSum);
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
    int losses = 0;
    int draws = 0;
    int choices = 0;
    int over = 0;
    long depths = 0;
    double longest = 0;
    for (int fd : pipes) {
      FILE* in = fdopen(fd, "r");
      GameResult r;
      while (std::fscanf(in, "%d %d %d %lf %d %ld", &r.expert, &r.advanced, &r.choices,
                         &r.longestMs, &r.overBudget, &r.depthSum) == 6) {
        wins += r.expert > r.advanced;
        losses += r.expert < r.advanced;
        draws += r.expert == r.advanced;
        choices += r.choices;
        over += r.overBudget;
        depths += r.depthSum;
        longest = std::max(longest, r.longestMs);
      }
      std::fclose(in);
    }
    for (pid_t pid : children) {
      waitpid(pid, nullptr, 0);
    }
    const int played = wins + losses + draws;
    const double rate = played ? 100.0 * wins / played : 0.0;
    const double target = n == 8 ? 95.0 : 90.0;
    std::printf(
        "%2d x %-2d  games %4d  won %4d  lost %3d  drawn %3d  win rate %5.1f %% (target at "
        "least %.0f %%: %s)  average depth %.1f  longest choice %.1f ms, %d of %d over %d ms\n",
        n, n, played, wins, losses, draws, rate, target, rate >= target ? "met" : "NOT met",
        choices ? static_cast<double>(depths) / choices : 0.0, longest, over, choices, movetime);
    std::fflush(stdout);
  }
  return 0;
}
