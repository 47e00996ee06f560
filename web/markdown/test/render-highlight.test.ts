import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import c from "highlight.js/lib/languages/c";
import cpp from "highlight.js/lib/languages/cpp";
import csharp from "highlight.js/lib/languages/csharp";
import css from "highlight.js/lib/languages/css";
import diff from "highlight.js/lib/languages/diff";
import go from "highlight.js/lib/languages/go";
import java from "highlight.js/lib/languages/java";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import markdown from "highlight.js/lib/languages/markdown";
import python from "highlight.js/lib/languages/python";
import rust from "highlight.js/lib/languages/rust";
import sql from "highlight.js/lib/languages/sql";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";
import yaml from "highlight.js/lib/languages/yaml";
import { describe, expect, it } from "vitest";
import { highlightCode } from "../src/render/index";

// The library with its own tree-building output, for comparison.
const plain = hljs.newInstance();
const grammars = { bash, c, cpp, csharp, css, diff, go, java, javascript, json, markdown, python, rust, sql, typescript, xml, yaml };
for (const [name, grammar] of Object.entries(grammars)) plain.registerLanguage(name, grammar);

const SNIPPETS: Array<[string, string]> = [
  ["js", 'const value = compute("word", 1); // [[not a link]] #tag\nclass A extends B { static #x = `t${1 + "y"}`; }'],
  ["javascript", "/* unclosed comment\nlet x = <div a=\"1\">{y && 'z'}</div>;\n/re+gex/gi.test('a<b>&\"c\"')"],
  ["ts", "interface P<T> { a?: T[]; }\nexport default function f(this: P<number>): asserts x is string {}"],
  ["python", "def f(x: int) -> str:\n    '''doc\n    string'''\n    return f\"{x!r:>{w}}\" @ 0x1F # c"],
  ["bash", "#!/bin/bash\nfor f in *.md; do echo \"$f ${x:-y}\" | grep -c '<' >> out; done # end"],
  ["json", '{"a": [1, 2.5e3, true, null], "b": {"c": "d\\"e"}}\n{ bad'],
  ["xml", '<!DOCTYPE html><html><style>a { color: red }</style><script>let a = 1 < 2;</script><p class="x">&amp; \'q\'</p></html>'],
  ["html", "<div><script type=\"text/x-unknown\">raw <b></script><style>@media x { a{} }</style>"],
  ["markdown", "# Title\n\n*em* **strong** `code` [l](u)\n\n```js\nlet a = 1;\n```\n\n> quote\n- item"],
  ["css", "@import url(x.css);\n.a > .b::before { content: \"<\"; color: #fff !important; }"],
  ["rust", "fn main() -> Result<(), Box<dyn Error>> { let r#x = 'a'; println!(\"{}\", x); }"],
  ["go", "package main\nfunc (s *S) F(ch <-chan int) error { return nil }"],
  ["c", "#include <stdio.h>\nint main(void) { printf(\"%d\\n\", 1 << 2); }"],
  ["cpp", "template<typename T> auto f(T&& t) -> decltype(t) { return std::forward<T>(t); }"],
  ["csharp", "public record R(int A) { string S => $\"{A}\"; }"],
  ["java", "@Override public <T> List<T> f() { return new ArrayList<>(); }"],
  ["sql", "SELECT a, COUNT(*) FROM t WHERE b = 'x''y' -- note\nGROUP BY a;"],
  ["yaml", "a: [1, 2]\nb: |\n  text <x>\n# c\n- &anchor {k: v}"],
  ["diff", "--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new <&>"],
  ["rs", "unterminated \"string"],
  ["sh", ""],
];

describe("highlightCode output", () => {
  it.each(SNIPPETS)("writes exactly the library's own HTML for %s", (language, code) => {
    const expected = plain.highlight(code, { language, ignoreIllegals: true }).value;
    expect(highlightCode(code, language)).toBe(expected);
  });

  it("highlights only its own languages, whatever is registered on the shared library", () => {
    hljs.registerLanguage("shared-only", () => ({ name: "shared-only", contains: [] }));
    expect(highlightCode("x", "shared-only")).toBeUndefined();
    hljs.unregisterLanguage("shared-only");
  });
});

describe("highlightCode languages", () => {
  // The library's own lookup: names and aliases in any letter case, nothing inherited.
  it.each(["js", "JS", "JavaScript", "py", "Python", "sh", "shell", "html", "yml", "zzz", "__proto__", "constructor", "toString"])(
    "knows %s exactly when the library does",
    (language) => {
      const lower = language.toLowerCase();
      const known = plain.listLanguages().some((name) => name === lower || (plain.getLanguage(name)?.aliases ?? []).some((alias) => alias.toLowerCase() === lower));
      const code = "let a = 1 < 2;";
      expect(highlightCode(code, language)).toBe(known ? plain.highlight(code, { language, ignoreIllegals: true }).value : undefined);
    },
  );
});
