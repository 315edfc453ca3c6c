/*
 * Takes a shell command line apart in two passes. splitSteps finds the operators between commands
 * but leaves quotes and backslashes in the text, because splitWords needs them afterwards to tell
 * where words end and what is literal. Neither reports a syntax error: an unclosed quote runs to
 * the end of the text.
 */
#include "device/shell_words.h"

#include <cctype>

namespace devicesim {

std::vector<ShellStep> splitSteps(const std::string& line) {
  std::vector<ShellStep> steps;
  std::string op, current;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      current.push_back(c);
      // An escaped quote must not end the quoted part, so both characters are copied at once.
      if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        current.push_back(line[++i]);
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      current.push_back(c);
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) {
      current.push_back(c);
      current.push_back(line[++i]);
      continue;
    }
    std::string next;
    if ((c == '&' || c == '|') && i + 1 < line.size() && line[i + 1] == c) {
      next = std::string(2, c);
    } else if (c == ';') {
      next = ";";
    }
    if (next.empty()) {
      current.push_back(c);
      continue;
    }
    // The stored operator is the one before the step: "a && b; c" gives "" for a, "&&" for b and
    // ";" for c.
    steps.push_back({op, current});
    op = next;
    current.clear();
    // The loop's own ++i passes one character, so just the second one of "&&" or "||" is skipped
    // here.
    i += next.size() - 1;
  }
  steps.push_back({op, current});
  return steps;
}

// Accepts optional digits, then "<" or ">" signs, then an optional "&". takesNext is set when the
// word ends there: ">" has its target in the next word, while "2>/dev/null" and "2>&1" carry it
// along.
static bool isRedirection(const std::string& word, bool* takesNext) {
  size_t i = 0;
  while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
  if (i >= word.size() || (word[i] != '<' && word[i] != '>')) return false;
  size_t j = i;
  while (j < word.size() && (word[j] == '<' || word[j] == '>')) ++j;
  if (j < word.size() && word[j] == '&') ++j;
  *takesNext = j == word.size();
  return true;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // inWord lets '' count as an empty word; quoted keeps a quoted ">" from being dropped as a
  // redirection.
  bool inWord = false, quoted = false, skipNext = false;
  auto finish = [&] {
    if (!inWord) return;
    bool takesNext = false;
    if (skipNext) {
      skipNext = false;
    } else if (!quoted && isRedirection(word, &takesNext)) {
      skipNext = takesNext;
    } else {
      words.push_back(word);
    }
    word.clear();
    inWord = quoted = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      inWord = quoted = true;
      size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) end = text.size();
      word.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      inWord = quoted = true;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::string("\"\\$`").find(text[i + 1]) != std::string::npos) ++i;
        word.push_back(text[i]);
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      inWord = true;
      word.push_back(text[++i]);
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      finish();
    } else {
      inWord = true;
      word.push_back(c);
    }
  }
  finish();
  return words;
}

}  // namespace devicesim
