/*
 * Compiles a pattern into a tree of nodes and tells whether it matches anywhere in a C string, by
 * backtracking. Parse runs a recursive-descent Parser that builds the tree and counts the brace
 * groups; Match hands both to a Matcher and tries one start offset after another. A node that
 * accepts its characters calls the rest of the pattern from inside its own call, so false means
 * "try another way". The captures are sized by the group count and indexed by numbers in the tree,
 * so both must come from the same parse.
 */
#include "platform/mfc/atlrx.h"

#include <bitset>
#include <cstring>
#include <new>
#include <string>
#include <utility>

struct CAtlRegExp::Node {
  enum Kind { Char, Any, Class, Seq, Alt, Repeat, Group, BackRef, Start, End };
  explicit Node(Kind k) : kind(k) {}
  Kind kind;
  unsigned char ch = 0;                         // Char
  std::bitset<256> set;                         // Class
  std::vector<std::unique_ptr<Node>> children;  // Seq, Alt; Repeat and Group hold one
  int32_t min = 0, max = -1;                    // Repeat; max -1 is unbounded
  bool lazy = false;                            // Repeat
  int32_t index = 0;                            // Group, BackRef
};

namespace {

using Node = CAtlRegExp::Node;
using NodePtr = std::unique_ptr<Node>;

// Nesting of ( { [ and abbreviations beyond this is refused: the parser and
// the matcher recurse over it.
constexpr int kMaxNesting = 100;
// Recursion of one match beyond this gives up like the step limit.
constexpr int kMaxDepth = 3000;
// A back-reference is a backslash and one digit, so \0 to \9 reach ten groups and an eleventh { is
// refused.
constexpr int kMaxGroups = 10;

// The abbreviations, written in the syntax itself; each is one unit, so a
// repeat after it applies to all of it.
const char *abbreviation(char c) {
  // The outer ( ) captures nothing, so an abbreviation does not shift the numbers of the { }
  // groups. For a character not listed, the null makes escape() take it literally.
  switch (c) {
    case 'a':
      return "([a-zA-Z0-9])";
    case 'b':
      return "([ \t])";
    case 'c':
      return "([a-zA-Z])";
    case 'd':
      return "([0-9])";
    case 'h':
      return "([0-9a-fA-F])";
    case 'n':
      // On "\r\n" the lone \r is tried first; the second branch takes both characters if the rest
      // of the pattern fails after it.
      return "(\r|(\r?\n))";
    case 'q':
      return "((\"[^\"]*\")|('[^']*'))";
    case 'w':
      return "([a-zA-Z]+)";
    case 'z':
      return "([0-9]+)";
    default:
      return nullptr;
  }
}

// The methods share the cursor m_p. alternation() and sequence() stop at a closing ) or } without
// consuming it, and whoever opened the bracket checks that it is the right one.
class Parser {
 public:
  explicit Parser(const char *text) : m_p(text) {}

  REParseError parseAll(NodePtr &out) {
    REParseError e = alternation(out, 0);
    if (e != REPARSE_ERROR_OK) return e;
    if (*m_p == ')' || *m_p == '}') return REPARSE_ERROR_UNEXPECTED;
    // Checked only now because a reference may stand before its group. With two groups, \1 passes
    // and \2 is refused.
    for (int32_t ref : m_refs)
      if (ref >= m_groups) return REPARSE_ERROR_INVALID_GROUP;
    return REPARSE_ERROR_OK;
  }
  int32_t groups() const { return m_groups; }

 private:
  REParseError alternation(NodePtr &out, int depth) {
    if (depth > kMaxNesting) return REPARSE_ERROR_INVALID_INPUT;
    auto alt = std::make_unique<Node>(Node::Alt);
    for (;;) {
      NodePtr seq;
      REParseError e = sequence(seq, depth);
      if (e != REPARSE_ERROR_OK) return e;
      alt->children.push_back(std::move(seq));
      if (*m_p != '|') break;
      ++m_p;
    }
    if (alt->children.size() == 1)
      out = std::move(alt->children[0]);
    else
      out = std::move(alt);
    return REPARSE_ERROR_OK;
  }

  REParseError sequence(NodePtr &out, int depth) {
    auto seq = std::make_unique<Node>(Node::Seq);
    while (*m_p && *m_p != '|' && *m_p != ')' && *m_p != '}') {
      // No atom precedes the sign here, as in "*a" or "a|+b". "a**" also ends here, since the
      // first * was consumed together with the a.
      if (isRepeat(*m_p)) return REPARSE_ERROR_EMPTY_REPEATOP;
      NodePtr atom;
      REParseError e = this->atom(atom, depth);
      if (e != REPARSE_ERROR_OK) return e;
      if (isRepeat(*m_p)) {
        auto rep = std::make_unique<Node>(Node::Repeat);
        // Gives ? the range 0 to 1, * 0 and up, + 1 and up.
        rep->min = *m_p == '+' ? 1 : 0;
        rep->max = *m_p == '?' ? 1 : -1;
        ++m_p;
        if (*m_p == '?') {
          rep->lazy = true;
          ++m_p;
        }
        rep->children.push_back(std::move(atom));
        atom = std::move(rep);
      }
      seq->children.push_back(std::move(atom));
    }
    out = std::move(seq);
    return REPARSE_ERROR_OK;
  }

  static bool isRepeat(char c) { return c == '?' || c == '+' || c == '*'; }

  REParseError atom(NodePtr &out, int depth) {
    const char c = *m_p++;
    switch (c) {
      case '(': {
        REParseError e = alternation(out, depth + 1);
        if (e != REPARSE_ERROR_OK) return e;
        if (*m_p != ')') return REPARSE_ERROR_PAREN_EXPECTED;
        ++m_p;
        return REPARSE_ERROR_OK;
      }
      case '{': {
        if (m_groups >= kMaxGroups) return REPARSE_ERROR_INVALID_GROUP;
        auto group = std::make_unique<Node>(Node::Group);
        // The number is taken at the opening brace, before the inside is parsed, so in {a{b}} the
        // outer group is 0 and the inner one 1.
        group->index = m_groups++;
        NodePtr inner;
        REParseError e = alternation(inner, depth + 1);
        if (e != REPARSE_ERROR_OK) return e;
        if (*m_p != '}') return REPARSE_ERROR_BRACE_EXPECTED;
        ++m_p;
        group->children.push_back(std::move(inner));
        out = std::move(group);
        return REPARSE_ERROR_OK;
      }
      case '[':
        return charClass(out);
      case '.':
        out = std::make_unique<Node>(Node::Any);
        return REPARSE_ERROR_OK;
      case '^':
        out = std::make_unique<Node>(Node::Start);
        return REPARSE_ERROR_OK;
      case '$':
        out = std::make_unique<Node>(Node::End);
        return REPARSE_ERROR_OK;
      case '\\':
        return escape(out, depth);
      default:
        out = std::make_unique<Node>(Node::Char);
        out->ch = static_cast<unsigned char>(c);
        return REPARSE_ERROR_OK;
    }
  }

  REParseError escape(NodePtr &out, int depth) {
    const char c = *m_p;
    if (!c) return REPARSE_ERROR_INVALID_INPUT;
    ++m_p;
    if (c >= '0' && c <= '9') {
      out = std::make_unique<Node>(Node::BackRef);
      out->index = c - '0';
      m_refs.push_back(out->index);
      return REPARSE_ERROR_OK;
    }
    if (const char *expansion = abbreviation(c)) {
      // The cursor is lent to the expansion for exactly one atom, its outer ( ), and then put back
      // behind the abbreviation, where sequence() looks for a repeat sign.
      const char *resume = m_p;
      m_p = expansion;
      REParseError e = atom(out, depth + 1);
      m_p = resume;
      return e;
    }
    out = std::make_unique<Node>(Node::Char);
    out->ch = static_cast<unsigned char>(c);
    return REPARSE_ERROR_OK;
  }

  REParseError charClass(NodePtr &out) {
    auto cls = std::make_unique<Node>(Node::Class);
    bool negated = false;
    if (*m_p == '^') {
      negated = true;
      ++m_p;
    }
    if (*m_p == ']') return REPARSE_ERROR_EMPTY_RANGE;
    while (*m_p != ']') {
      int first = 0;
      if (!classChar(first)) return REPARSE_ERROR_BRACKET_EXPECTED;
      int last = first;
      // A - just before the closing ] is no range: [a-] holds a and -.
      if (m_p[0] == '-' && m_p[1] && m_p[1] != ']') {
        ++m_p;
        if (!classChar(last)) return REPARSE_ERROR_BRACKET_EXPECTED;
        if (last < first) return REPARSE_ERROR_INVALID_RANGE;
      }
      // The counter is an int because last can be 255, where an unsigned char would wrap and never
      // end the loop.
      for (int i = first; i <= last; ++i) cls->set.set(size_t(i));
    }
    ++m_p;
    if (negated) cls->set.flip();
    out = std::move(cls);
    return REPARSE_ERROR_OK;
  }

  // One class member, \ escaping the next character; false at the end.
  bool classChar(int &c) {
    // Abbreviations are not expanded inside a class, so [\d] holds just the letter d.
    if (*m_p == '\\') ++m_p;
    if (!*m_p) return false;
    c = static_cast<unsigned char>(*m_p++);
    return true;
  }

  const char *m_p;
  int32_t m_groups = 0;
  std::vector<int32_t> m_refs;
};

// A borrowed callable: the continuation of a match, never stored.
class Continuation {
 public:
  // Keeps only the address of the callable, which must therefore be a named object that lives
  // until the match call using it returns.
  template <class F>
  Continuation(F &f)
      : m_object(&f), m_call([](void *o, size_t p) { return (*static_cast<F *>(o))(p); }) {}
  bool operator()(size_t position) const { return m_call(m_object, position); }

 private:
  void *m_object;
  bool (*m_call)(void *, size_t);
};

class Matcher {
 public:
  Matcher(const char *text, int32_t groups)
      : m_text(text), m_length(std::strlen(text)), m_captures(size_t(groups), {npos, npos}) {}

  // Clears the captures for a new start, but not m_steps: the step limit covers all starts of one
  // Match together.
  bool at(const Node *root, size_t start) {
    for (auto &c : m_captures) c = {npos, npos};
    auto accept = [](size_t) { return true; };
    return match(root, start, Continuation(accept));
  }
  bool gaveUp() const { return m_gaveUp; }
  size_t length() const { return m_length; }

 private:
  static constexpr size_t npos = size_t(-1);

  // Restores the depth on every way out of match().
  struct Depth {
    explicit Depth(int &d) : depth(++d) {}
    ~Depth() { --depth; }
    int &depth;
  };

  // True means that this node and everything after it matched, because next runs inside the call.
  // The depth therefore grows with the text consumed as well as with the nesting of the pattern.
  bool match(const Node *n, size_t pos, Continuation next) {
    if (m_gaveUp) return false;
    Depth depth(m_depth);
    if (++m_steps > CAtlRegExp::kMaxSteps || m_depth > kMaxDepth) {
      m_gaveUp = true;
      return false;
    }
    switch (n->kind) {
      case Node::Char:
        return pos < m_length && static_cast<unsigned char>(m_text[pos]) == n->ch && next(pos + 1);
      case Node::Any:
        return pos < m_length && next(pos + 1);
      case Node::Class:
        return pos < m_length && n->set.test(static_cast<unsigned char>(m_text[pos])) &&
               next(pos + 1);
      case Node::Start:
        return pos == 0 && next(pos);
      case Node::End:
        return pos == m_length && next(pos);
      case Node::Seq:
        return sequence(n, 0, pos, next);
      case Node::Alt:
        for (const auto &child : n->children)
          if (match(child.get(), pos, next)) return true;
        return false;
      case Node::Repeat:
        return repeat(n, 0, pos, next);
      case Node::Group: {
        // The capture is set before the rest runs, so back-references there see it, and put back
        // if the rest fails. With {a|b}\0 on "bb", b closes the group as 0 to 1 and \0 then
        // compares the second b.
        auto close = [&](size_t end) {
          auto saved = m_captures[size_t(n->index)];
          m_captures[size_t(n->index)] = {pos, end};
          if (next(end)) return true;
          m_captures[size_t(n->index)] = saved;
          return false;
        };
        return match(n->children[0].get(), pos, Continuation(close));
      }
      case Node::BackRef: {
        const auto [from, to] = m_captures[size_t(n->index)];
        // A group that has not closed yet fails the reference instead of matching empty text.
        if (from == npos) return false;
        const size_t len = to - from;
        // pos never passes m_length, so the subtraction cannot wrap, and the length test keeps
        // memcmp inside the text.
        return len <= m_length - pos && std::memcmp(m_text + from, m_text + pos, len) == 0 &&
               next(pos + len);
      }
    }
    return false;
  }

  // Matches child i with the remaining children as its continuation, so a later failure returns
  // into child i, which can try another length.
  bool sequence(const Node *n, size_t i, size_t pos, Continuation next) {
    if (i == n->children.size()) return next(pos);
    auto rest = [&](size_t p) { return sequence(n, i + 1, p, next); };
    return match(n->children[i].get(), pos, Continuation(rest));
  }

  // One more round of the repeat; a round that consumes nothing ends the
  // repeat there, so empty rounds cannot loop.
  bool repeat(const Node *n, int32_t count, size_t pos, Continuation next) {
    const bool mayStop = count >= n->min;
    const bool mayGo = n->max < 0 || count < n->max;
    // Leaving after an empty round is valid even below min: min is at most 1, and the empty round
    // counts as that one.
    auto round = [&](size_t p) { return p == pos ? next(p) : repeat(n, count + 1, p, next); };
    // Lazy tries the rest of the pattern before another round, greedy the other way round. On
    // "aab", a*? first tries zero rounds, a* first takes both a's.
    if (n->lazy) {
      if (mayStop && next(pos)) return true;
      return mayGo && match(n->children[0].get(), pos, Continuation(round));
    }
    if (mayGo && match(n->children[0].get(), pos, Continuation(round))) return true;
    return mayStop && next(pos);
  }

  const char *m_text;
  size_t m_length;
  std::vector<std::pair<size_t, size_t>> m_captures;
  int64_t m_steps = 0;
  int m_depth = 0;
  bool m_gaveUp = false;
};

}  // namespace

CAtlRegExp::CAtlRegExp() = default;
CAtlRegExp::~CAtlRegExp() = default;

REParseError CAtlRegExp::Parse(const char *pattern) {
  // Dropped first, so after a failed Parse the previous pattern is gone and Match returns FALSE.
  m_root.reset();
  m_groups = 0;
  if (!pattern) return REPARSE_ERROR_INVALID_INPUT;
  try {
    Parser parser(pattern);
    NodePtr root;
    const REParseError e = parser.parseAll(root);
    if (e != REPARSE_ERROR_OK) return e;
    m_root = std::move(root);
    m_groups = parser.groups();
  } catch (const std::bad_alloc &) {
    return REPARSE_ERROR_OUTOFMEMORY;
  }
  return REPARSE_ERROR_OK;
}

BOOL CAtlRegExp::Match(const char *input) {
  if (!m_root || !input) return FALSE;
  try {
    Matcher matcher(input, m_groups);
    // The end of the text counts as a start too, so that "$" or an empty pattern can match there,
    // even in an empty string.
    for (size_t start = 0; start <= matcher.length(); ++start) {
      if (matcher.at(m_root.get(), start)) return TRUE;
      // Once a limit is hit, later starts would fail at once, so the search ends with the same
      // FALSE as no match.
      if (matcher.gaveUp()) return FALSE;
    }
  } catch (const std::bad_alloc &) {
  }
  return FALSE;
}
