import MarkdownIt from "markdown-it";
import { describe, expect, it } from "vitest";
import { configureLinkify, urlTailEnd } from "../src/render/linkify";
import { memoizeText } from "../src/render/memo";

// linkify-it as the renderer used it before its pre-checks and memo: the same
// settings, nothing else.
function plainLinkify(): MarkdownIt["linkify"] {
  const linkify = new MarkdownIt({ linkify: true }).linkify;
  linkify.set({ fuzzyLink: false, fuzzyEmail: false });
  linkify.add("//", null);
  return linkify;
}

// Addresses that share a start but end differently: a memo keyed on too short a
// piece of the text would hand one of them the other's answer.
const TEXTS = [
  "see http://x.org/a.",
  "see http://x.org/a.b",
  "see http://x.org/a. b",
  "see http://x.org/a.\nb",
  "see http://x.org/a.\tb and HTTP://X.ORG/A.b",
  "http://x.org/a\u3000b http://x.org/a\u3000c",
  "http://x.org/(a b) http://x.org/(ab) http://x.org/(a)b)",
  "http://x.org/a-- b http://x.org/a---b http://x.org/a--",
  "http://x.org:80 http://x.org:8 0 http://x.org:80800",
  "https://пример.рф/путь? next https://例子.测试/x.",
  "ftp://files.net/a.txt, mailto:joe@x.org, Mailto:Joe@X.org; hTtPs://x.y/?q=1!",
  "no scheme here www.example.com me@mail.com //proto.relative/x",
  "http:// http://x http://-x.org http://x.org- http://x_y.org/ http://x.org/'a'",
  "text:with:colons and a https: https:/ https:// end",
  "",
];

describe("renderer linkify", () => {
  it("finds exactly the links plain linkify-it finds, whatever was asked before", () => {
    const tuned = new MarkdownIt({ linkify: true }).linkify;
    configureLinkify(tuned);
    const plain = plainLinkify();
    // Twice over, so the second pass answers from the memo.
    for (const text of [...TEXTS, ...TEXTS.slice().reverse()]) {
      expect(tuned.test(text), text).toBe(plain.test(text));
      if (plain.test(text)) expect(tuned.pretest(text), text).toBe(true);
      expect(tuned.match(text), text).toEqual(plain.match(text));
      for (let at = text.indexOf(":"); at >= 0; at = text.indexOf(":", at + 1)) {
        const start = text.lastIndexOf(" ", at) + 1;
        expect(tuned.matchAtStart(text.slice(start)), text.slice(start)).toEqual(plain.matchAtStart(text.slice(start)));
      }
    }
  });

  it("cuts a URL tail after its first blank or break, or not at all when it runs too long", () => {
    expect(urlTailEnd("ab cd", 0)).toBe(3);
    expect(urlTailEnd("x//a\nb", 1)).toBe(5);
    expect(urlTailEnd("//abc", 0)).toBe(5);
    expect(urlTailEnd(`//${"a".repeat(5000)} b`, 0)).toBe(-1);
  });
});

describe("memoizeText", () => {
  it("computes each short argument once, keeps at most its limit and never keeps long ones", () => {
    const seen: string[] = [];
    const length = memoizeText((text) => {
      seen.push(text);
      return text === "none" ? undefined : text.length;
    }, { entries: 2, keyLength: 4 });
    expect([length("a"), length("a"), length("none"), length("none")]).toEqual([1, 1, undefined, undefined]);
    expect(seen).toEqual(["a", "none"]);
    length("bb"); // full: starts afresh
    length("a");
    expect(seen).toEqual(["a", "none", "bb", "a"]);
    length("long!");
    length("long!");
    expect(seen.filter((text) => text === "long!")).toHaveLength(2);
  });
});
