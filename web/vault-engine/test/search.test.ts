import { describe, expect, it } from "vitest";
import { propsText, SearchIndex, type SearchHit, type SearchSource } from "../src/searchIndex";
import { parseSearchQuery } from "../src/searchQuery";
import { shapeSnippet } from "../src/searchText";

function note(path: string, content: string, extra: Partial<SearchSource> = {}): SearchSource {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return {
    path,
    name,
    title: name.replace(/\.md$/, ""),
    aliases: [],
    tags: [],
    headings: [],
    frontmatter: Object.create(null),
    content,
    bodyStart: 0,
    bodyStartLine: 0,
    ...extra,
  };
}

function indexOf(...sources: SearchSource[]): SearchIndex {
  const index = new SearchIndex();
  for (const source of sources) index.upsert(source);
  return index;
}

function paths(index: SearchIndex, query: string, options = {}): string[] {
  return index
    .search(query, options)
    .map((hit) => hit.path)
    .sort();
}

describe("parseSearchQuery", () => {
  it.each([
    ["", null],
    ["alpha", { t: "term", text: "alpha" }],
    ["alpha -beta", { t: "and", items: [{ t: "term", text: "alpha" }, { t: "not", item: { t: "term", text: "beta" } }] }],
    ["alpha OR beta", { t: "or", items: [{ t: "term", text: "alpha" }, { t: "term", text: "beta" }] }],
    [
      "alpha or beta",
      { t: "and", items: [{ t: "term", text: "alpha" }, { t: "term", text: "or" }, { t: "term", text: "beta" }] },
    ],
    ["a AND b", { t: "and", items: [{ t: "term", text: "a" }, { t: "term", text: "b" }] }],
    ['"two  words"', { t: "phrase", text: "two  words" }],
    ['"  "', null],
    ["/colou?r/i", { t: "regex", source: "colou?r", flags: "i" }],
    ["/colou?r/gy", { t: "regex", source: "colou?r", flags: "" }],
    ["/a b/", { t: "and", items: [{ t: "term", text: "/a" }, { t: "term", text: "b/" }] }],
    ["[status]", { t: "prop", key: "status" }],
    ['[status: "Done"]', { t: "prop", key: "status", value: "Done" }],
    ["[: x]", null],
    ["[]", { t: "term", text: "[]" }],
    ["tag:#project", { t: "tag", text: "#project" }],
    ["PATH:(daily OR journal)", { t: "or", items: [{ t: "path", text: "daily" }, { t: "path", text: "journal" }] }],
    ["file:-x", { t: "file", text: "-x" }],
    ["section:(alpha beta)", { t: "section", node: { t: "and", items: [{ t: "term", text: "alpha" }, { t: "term", text: "beta" }] } }],
    ["content:/x+/", { t: "content", node: { t: "regex", source: "x+", flags: "" } }],
    ["path:/x+/", { t: "path", text: "/x+/" }],
    ["(a b", { t: "and", items: [{ t: "term", text: "a" }, { t: "term", text: "b" }] }],
    ["a ) b", { t: "and", items: [{ t: "term", text: "a" }, { t: "term", text: "b" }] }],
    ["other:thing", { t: "term", text: "other:thing" }],
  ])("%j", (query, tree) => {
    expect(parseSearchQuery(query)).toEqual(tree);
  });
});

describe("SearchIndex", () => {
  const index = indexOf(
    note("a.md", "alpha only here"),
    note("b.md", "alpha and beta together"),
    note("c.md", "beta alone or with others"),
    note("daily/d.md", "alpha in daily"),
    note("journal/e.md", "alpha in journal"),
    note("work/f.md", "alpha at work"),
  );

  it("combines words, negation and OR", () => {
    expect(paths(index, "alpha -beta")).toEqual(["a.md", "daily/d.md", "journal/e.md", "work/f.md"]);
    expect(paths(index, "alpha OR beta")).toHaveLength(6);
    expect(paths(index, "beta or alone")).toEqual(["c.md"]);
    expect(paths(index, "path:(daily OR journal)")).toEqual(["daily/d.md", "journal/e.md"]);
  });

  it("matches tags and their children, not longer names", () => {
    const tagged = indexOf(
      note("p.md", "x", { tags: ["project"] }),
      note("q.md", "x", { tags: ["project/sub"] }),
      note("r.md", "x", { tags: ["projects"] }),
      // Tags from frontmatter text may hold line feeds; they are tags of their own all the same.
      note("s.md", "x", { tags: ["a\nproject", "b"] }),
      note("t.md", "x", { tags: ["a\nproject/x"] }),
    );
    expect(paths(tagged, "tag:#project")).toEqual(["p.md", "q.md"]);
    expect(paths(tagged, "tag:#")).toEqual([]);
  });

  it("tests properties by text, presence and number", () => {
    const fm = (data: Record<string, unknown>) => Object.assign(Object.create(null), data);
    const props = indexOf(
      note("1.md", "x", { frontmatter: fm({ Status: "Done", priority: 2 }) }),
      note("2.md", "x", { frontmatter: fm({ status: "open", priority: 3 }) }),
      note("3.md", "x", { frontmatter: fm({ priority: "2.5" }) }),
      note("4.md", "x", { frontmatter: fm({ priority: "high", tags: ["a", "b"] }) }),
      note("5.md", "x", { frontmatter: fm({ tags: ["b", "c"], due: new Date("2024-03-05T00:00:00Z") }) }),
    );
    expect(paths(props, "[status:done]")).toEqual(["1.md"]);
    expect(paths(props, "[status:done]", { caseSensitive: true })).toEqual([]);
    expect(paths(props, "[priority:>=2]")).toEqual(["1.md", "2.md", "3.md"]);
    expect(paths(props, "[priority:<2.5]")).toEqual(["1.md"]);
    expect(paths(props, "[status]")).toEqual(["1.md", "2.md"]);
    expect(paths(props, "[tags:b]")).toEqual(["4.md", "5.md"]);
    expect(paths(props, "[due:2024-03-05]")).toEqual(["5.md"]);
  });

  it("keeps section terms inside one section", () => {
    const sections = indexOf(
      note("s1.md", "# One\nalpha\n# Two\nbeta\n", { headings: [{ text: "One", line: 0 }, { text: "Two", line: 2 }] }),
      note("s2.md", "# One\nalpha beta\n", { headings: [{ text: "One", line: 0 }] }),
      note("s3.md", "intro alpha\n# H\nbeta", { headings: [{ text: "H", line: 1 }] }),
    );
    expect(paths(sections, "section:(alpha beta)")).toEqual(["s2.md"]);
    expect(paths(sections, "content:(alpha beta)")).toEqual(["s1.md", "s2.md", "s3.md"]);
  });

  it("applies regular expressions to content, path and title", () => {
    const colours = indexOf(note("a.md", "my color"), note("colour.md", "nothing"), note("z.md", "none"));
    expect(paths(colours, "/colou?r/")).toEqual(["a.md", "colour.md"]);
    expect(paths(colours, "/(/")).toEqual([]);
    expect(paths(colours, "/" + "a".repeat(501) + "/")).toEqual([]);
  });

  it("scores the title first, then the path, meta, and repeated content", () => {
    const scored = indexOf(
      note("x/Plan.md", "body"),
      note("plan/y.md", "body"),
      note("z.md", "body", { aliases: ["my plan"] }),
      note("w.md", "plan plan plan plan plan plan plan"),
      note("v.md", "plan"),
    );
    const hits = scored.search("plan");
    const score = (path: string) => hits.find((hit) => hit.path === path)!.score;
    // Title: 6 + 1, and +14 because the title starts with the term.
    expect(score("x/Plan.md")).toBeGreaterThanOrEqual(21);
    expect(score("plan/y.md")).toBeGreaterThanOrEqual(4);
    expect(score("w.md")).toBeGreaterThan(score("v.md"));
    expect(hits[0].path).toBe("x/Plan.md");
  });

  it("clamps the limit to 1..1000", () => {
    const many = new SearchIndex();
    for (let i = 0; i < 1100; i++) many.upsert(note(`n${i}.md`, "common word"));
    expect(many.search("common", { limit: 5000 })).toHaveLength(1000);
    expect(many.search("common", { limit: 0 })).toHaveLength(1);
    expect(many.search("common")).toHaveLength(50);
  });

  it("scopes by file and by folder", () => {
    expect(paths(index, "alpha", { scopeFolder: "daily" })).toEqual(["daily/d.md"]);
    expect(paths(index, "alpha", { scopeFile: "a.md" })).toEqual(["a.md"]);
  });

  it("finds long misspelled words through the library's fuzzy search at half score", () => {
    const fuzzy = indexOf(note("a.md", "the encyclopedia entry"), note("b.md", "other"));
    const hits = fuzzy.search("encyclopedai");
    expect(hits.map((hit) => hit.path)).toEqual(["a.md"]);
  });

  it("finds misspelled body words only while a note still holds them, every word of the term near a word of its body", () => {
    const fuzzy = indexOf(note("a.md", "---\nxylophones: 1\n---\nthe encyclopedia entry", { bodyStart: 22 }), note("b.md", "encyclopedic volumes"));
    expect(paths(fuzzy, "encyclopedai")).toEqual(["a.md", "b.md"]);
    expect(paths(fuzzy, "encyclopedia-volumez")).toEqual(["b.md"]);
    expect(paths(fuzzy, "entri-volumez")).toEqual([]);
    // Words of the frontmatter are not body words.
    expect(paths(fuzzy, "xylophonez")).toEqual([]);
    fuzzy.upsert(note("a.md", "nothing left"));
    expect(paths(fuzzy, "encyclopedai")).toEqual(["b.md"]);
    fuzzy.remove("b.md");
    expect(paths(fuzzy, "encyclopedai")).toEqual([]);
  });

  it("ranks body matches by the library's length and frequency weighting", () => {
    const filler = Array.from({ length: 200 }, (_, i) => note(`filler ${i}.md`, `Notes about the weather on day ${i}.`));
    const long = "kappa " + "lorem ipsum dolor sit amet ".repeat(134);
    expect(long.length).toBeGreaterThan(3600);
    const index = indexOf(...filler, note("short.md", "kappa"), note("long.md", long), note("twice.md", "kappa and kappa"));
    expect(index.search("kappa").map((hit) => hit.path)).toEqual(["twice.md", "short.md", "long.md"]);
    // Body words count for the 400-hit rule: a word in more notes keeps the engine's own scores.
    const common = indexOf(...Array.from({ length: 401 }, (_, i) => note(`n${i}.md`, i === 0 ? "omega omega" : "omega")));
    expect(new Set(common.search("omega", { limit: 1000 }).slice(1).map((hit) => hit.score))).toEqual(new Set([1]));
  });

  it("asks the library about some notes only, with the scores it gives them among all", () => {
    const library = indexOf(...["kappa", "kappa kappa", "kappas and more", "a kappa in a longer text", "none"].map((text, i) => note(`k${i}.md`, text)));
    library.flushLibrary();
    const all = library.libraryScores("kappa", false);
    expect(all.size).toBe(4);
    const some = new Set([...all.keys()].filter((_, i) => i % 2 === 1));
    const answer = library.libraryScores("kappa", false, some);
    expect([...answer]).toEqual([...all].filter(([id]) => some.has(id)));
  });

  it("answers a search that comes while a large note is half out of or half into the library as once it is done", () => {
    const words = ["kappa", "lambda", "kappas", "mu", "nu", "xi", "omicron"];
    const text = (seed: number, extra: string) =>
      Array.from({ length: 30000 }, (_, i) => (i % 97 === 0 ? `${extra}${i}` : words[(i * seed) % words.length]) + (i % 5 === 0 ? "," : "")).join(" ");
    const others = Array.from({ length: 60 }, (_, i) => note(`n${i}.md`, `${words[i % words.length]} ${words[(i + 3) % words.length]} filler ${i}`));
    const large = (version: number) => note("large.md", text(version === 1 ? 3 : 5, version === 1 ? "old" : "new"));
    const queries: [string, object][] = [
      ["kappa", {}],
      ["kap", {}],
      ["lambda nu", {}],
      ["old97", {}],
      ["new194", {}],
      ["omicronn", {}],
      ["appa", { limit: 5 }],
    ];
    const changed = () => {
      const index = indexOf(...others, large(1));
      index.flushLibrary();
      index.upsert(large(2));
      return index;
    };
    const search = (index: SearchIndex) => queries.map(([query, options]) => index.search(query, options));
    // Before the old note's terms start going (the library still holds them, answering for no note), and once all is done.
    const before = search(changed());
    const done = changed();
    done.flushLibrary();
    const after = search(done);
    expect(after[0]!.map((hit) => hit.path)).toContain("large.md");
    // Stopped after each slice of the background fill: the old note's terms going, then the new one's coming.
    let slices = 0;
    for (let stop = 1; ; stop++) {
      const index = changed();
      for (let slice = 0; slice < stop; slice++) index.flushLibrary(1);
      if (index.pendingCount === 0) break;
      const answers = search(index);
      if (JSON.stringify(answers) !== JSON.stringify(before)) {
        expect(answers, `after ${stop} slices`).toEqual(after);
        slices++;
      }
    }
    expect(slices).toBeGreaterThan(10);
  });

  it("forgets removed and replaced notes", () => {
    const changing = indexOf(note("a.md", "first words"));
    changing.upsert(note("a.md", "second words"));
    expect(paths(changing, "first")).toEqual([]);
    expect(paths(changing, "second")).toEqual(["a.md"]);
    changing.remove("a.md");
    expect(paths(changing, "second")).toEqual([]);
    expect(changing.size).toBe(0);
  });

  it("answers the notes containing any of several terms", () => {
    expect(index.sourcesContaining(["daily", "journal"]).sort()).toEqual(["daily/d.md", "journal/e.md"]);
  });

  it("finds every note holding a word, however many notes share none of its letter runs", () => {
    // Notes the trigram signatures tell apart, and texts where they could go wrong:
    // lower-casing that changes the length, runs across lines and punctuation, two-letter words.
    const texts = [
      "Kamiren morel stofen.",
      "İstanbul trip, kamIREN plans",
      "line one\nkami\nren",
      "a-b c;d ΣΟΦΙΑ σοφία",
      "ab",
      ...Array.from({ length: 40 }, (_, i) => `filler ${i} quorbel vendix`),
    ];
    const many = indexOf(...texts.map((text, i) => note(`n${i}.md`, text)));
    const cases: [string, string[]][] = [
      ["kamiren", ["n0.md", "n1.md"]],
      ["i̇stanbul", ["n1.md"]],
      ["one kami", ["n2.md"]],
      ['"a-b c;d"', ["n3.md"]],
      ["σοφία", ["n3.md"]],
      ["ab", ["n4.md"]],
      ["ren", ["n0.md", "n1.md", "n2.md"]],
      ["content:(kami ren)", ["n0.md", "n1.md", "n2.md"]],
      ["section:kamiren", ["n0.md", "n1.md"]],
      ["vendix", texts.slice(5).map((_, i) => `n${i + 5}.md`).sort()],
    ];
    for (const [query, wanted] of cases) expect(paths(many, query), query).toEqual(wanted);
    expect(many.sourcesContaining(["morel", "trip,"]).sort()).toEqual(["n0.md", "n1.md"]);
  });
});

describe("propsText", () => {
  const nested = Object.assign(Object.create(null) as Record<string, unknown>, {
    a: 1,
    b: { c: ["x", null, new Date("2024-03-05T12:00:00Z")], d: { e: true } },
    f: "",
    g: undefined,
    h: [[2, 3], "y"],
  });
  it.each([
    ["no keys", Object.create(null) as Record<string, unknown>, ""],
    ["keys in order, nested objects by key, lists flattened, dates as days, empty texts kept, missing values left out", nested, "a 1 b c x 2024-03-05 d e true f  g h 2 3 y"],
    ["an invalid date as an empty text", { when: new Date(Number.NaN), n: 0 }, "when  n 0"],
  ])("%s", (_, frontmatter, text) => {
    expect(propsText(frontmatter)).toBe(text);
  });
});

describe("hits of equal score", () => {
  const collator = new Intl.Collator();
  /** Hits by score, then title in locale order, then path, as the ranking defines them. */
  function expectRanked(index: SearchIndex, query: string, limit: number): void {
    const hits = index.search(query, { limit });
    const all = index.search(query, { limit: 1000 });
    const wanted = [...all].sort((a, b) => b.score - a.score || collator.compare(a.title, b.title) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
    expect(hits.map((hit) => hit.path)).toEqual(wanted.slice(0, limit).map((hit) => hit.path));
  }

  it("come in title order, before and after their titles are ranked and after notes change", () => {
    const words = ["Zebra", "apple", "Äpfel", "éclair", "eclair", "10 bells", "9 bells", "Banana", "banana", "ßtraße"];
    // More notes than a search ranks at once: the first search compares titles itself.
    const sources = Array.from({ length: 600 }, (_, i) =>
      note(`f${i % 7}/n${(i * 37) % 600}.md`, "shared body text", { title: `${words[i % words.length]} ${i % 13}` }),
    );
    const index = indexOf(...sources);
    expectRanked(index, "shared", 50);
    // The background fill's slices rank the titles and leave nothing for later.
    while (index.flushLibrary(1) > 0 || index.pendingCount > 0) void 0;
    expect(index.pendingCount).toBe(0);
    expectRanked(index, "shared", 50);
    expectRanked(index, "body", 1000);
    index.upsert(note("f1/n5.md", "shared body text", { title: "0 first" }));
    index.remove("f2/n37.md");
    index.upsert(note("new.md", "shared body text", { title: "Äpfel 3" }));
    expectRanked(index, "shared", 50);
    expect(index.search("shared", { limit: 1 })[0].title).toBe("0 first");
  });

  it("come in title order after every slice of the background fill, notes changing while their titles are ranked", () => {
    const words = ["Zebra", "apple", "Äpfel", "éclair", "eclair", "10 bells", "9 bells", "Banana", "banana", "ßtraße"];
    const sources = Array.from({ length: 900 }, (_, i) =>
      note(`f${i % 7}/n${(i * 37) % 900}.md`, "shared body text", { title: `${words[i % words.length]} ${i % 17}` }),
    );
    const index = indexOf(...sources);
    let slices = 0;
    while (index.flushLibrary(1) > 0 || index.pendingCount > 0) {
      slices++;
      if (slices % 3 === 0) expectRanked(index, "shared", 40);
      if (slices === 2 || slices === 4) {
        // Amid a ranking: a title changes, a note goes, one comes.
        index.upsert(note(`f${slices}/n${slices}.md`, "shared body text", { title: `0 first ${slices}` }));
        index.remove(`f${slices + 1}/n${(slices + 1) * 37}.md`);
        index.upsert(note(`new${slices}.md`, "shared body text", { title: "Äpfel 3" }));
      }
    }
    expect(slices).toBeGreaterThan(6);
    expectRanked(index, "shared", 40);
    expectRanked(index, "body", 1000);
    expect(index.search("shared", { limit: 1 })[0].title).toBe("0 first 2");
  });

  it("answer the same first hits of a short word when few are listed as when all are", () => {
    // Notes holding the letters in their title, path, aliases or tags, and many more holding them only in their text.
    const sources = Array.from({ length: 400 }, (_, i) => {
      const where = i % 6;
      return note(`${where === 1 ? "Qx" : "d"}${i % 3}/n${i}.md`, `line one\n${"qx Qx ".repeat(i % 7)}end`, {
        title: where === 0 ? `Qx ${i}` : where === 4 ? `note qx ${i}` : `note ${i}`,
        aliases: where === 2 ? [`alias qX ${i}`] : [],
        tags: where === 3 ? ["qx"] : [],
      });
    });
    const index = indexOf(...sources);
    index.flushLibrary();
    for (const query of ["q", "qx", "Qx", '"x q"', "x"]) {
      for (const options of [{}, { caseSensitive: true }, { scopeFolder: "d1" }]) {
        for (const limit of [1, 20, 100, 200]) {
          const few = index.search(query, { ...options, limit });
          const all = index.search(query, { ...options, limit: 1000 });
          expect(few, `${query} ${JSON.stringify(options)} ${limit}`).toEqual(all.slice(0, limit));
        }
      }
    }
  });
});

describe("term scores", () => {
  /** A term's score in a note as the ranking defines it: where it is found, how often, and the title bonus. */
  function expectedScore(source: SearchSource, needle: string): number {
    const title = source.title.toLowerCase();
    const aliases = source.aliases.map((alias) => alias.toLowerCase());
    let score = 0;
    if (title.includes(needle)) score = 7;
    else if (source.path.toLowerCase().includes(needle)) score = 4;
    else if ([...aliases, ...source.tags].join("\n").toLowerCase().includes(needle)) score = 3;
    else {
      const content = source.content.toLowerCase();
      let count = 0;
      for (let at = content.indexOf(needle); at >= 0; at = content.indexOf(needle, at + needle.length)) count++;
      if (count > 0) score = 1 + 0.25 * (Math.min(count, 5) - 1);
    }
    if (score === 0) return 0;
    if (title.startsWith(needle)) return score + 14;
    if (title.includes(needle)) return score + 10;
    return aliases.some((alias) => alias.includes(needle)) ? score + 8 : score;
  }

  // Words within words, repeats, punctuation and tabs between them, frontmatter, letters whose
  // lower case changes the length or depends on their neighbours, and characters beyond 16 bits.
  const PIECES = ["ab", "abab", "xab", "ba", "a-b", "ab.", "ab\tab", "ΣΑΣ", "σας", "ΑΣ.Β", "İab", "b😀a", "AB", "c", "ab's"];
  const SEPARATORS = [" ", " ", ", ", "\n", "; ", "—"];
  const NEEDLES = ["ab", "ba", "aa", "bab", "a-b", "b's", "σα", "ας", "i̇a", "😀", "c", "s"];

  function corpus(count: number): SearchSource[] {
    let state = 11;
    const next = (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return Math.floor((state / 2147483648) * n);
    };
    const sources: SearchSource[] = [];
    for (let i = 0; i < count; i++) {
      let body = "";
      for (let k = next(30); k >= 0; k--) body += PIECES[next(PIECES.length)] + SEPARATORS[next(SEPARATORS.length)];
      const front = next(3) === 0 ? `---\ntags: ${PIECES[next(PIECES.length)]}\n---\n` : "";
      // Now and then a body that starts inside a word of the text before it.
      const glued = next(8) === 0 ? "ab" : "";
      const content = front + glued + body;
      const aliases = next(4) === 0 ? [PIECES[next(PIECES.length)] + " alias"] : [];
      sources.push(note(`f${next(3)}/n${i} ${next(2) === 0 ? "ba" : "x"}.md`, content, {
        title: next(5) === 0 ? `Ab ${i}` : `t${i}`,
        aliases,
        tags: next(6) === 0 ? ["abc"] : next(5) === 0 ? ["abc/d", "x"] : next(4) === 0 ? ["abcd"] : [],
        bodyStart: front.length + (glued === "" ? 0 : 1),
      }));
    }
    return sources;
  }

  it("scores every note by the ranking's rules, from the library's postings and from the text alike", () => {
    const all = corpus(180);
    const ready = indexOf(...all);
    const filling = indexOf(...all);
    filling.deferLibrary = true;
    // Notes that go and notes that change: their places and library numbers are taken again.
    const gone = all.slice(150);
    const changed = all.slice(0, 20).map((source) => ({ ...source, content: source.content + " abab c" }));
    for (const index of [ready, filling]) {
      for (const source of gone) index.remove(source.path);
      for (const source of changed) index.upsert(source);
    }
    const sources = [...changed, ...all.slice(20, 150)];
    const tagged = sources.filter((source) => source.tags.some((tag) => tag === "abc" || tag.startsWith("abc/"))).map((source) => source.path);
    for (const index of [ready, filling]) expect(paths(index, "tag:#abc", { limit: 1000 })).toEqual(tagged.sort());
    for (const needle of NEEDLES) {
      const expected = new Map<string, number>();
      for (const source of sources) {
        const score = expectedScore(source, needle);
        if (score > 0) expected.set(source.path, score);
      }
      // Terms under three letters keep the engine's own scores; longer ones only rise by the library's.
      for (const index of [ready, filling]) {
        const hits = new Map(index.search(needle, { limit: 1000 }).map((hit) => [hit.path, hit.score]));
        expect([...hits.keys()].sort(), needle).toEqual([...expected.keys()].sort());
        for (const [path, score] of hits) {
          if (needle.length < 3) expect(score, `${needle} in ${path}`).toBe(expected.get(path));
          else expect(score, `${needle} in ${path}`).toBeGreaterThanOrEqual(expected.get(path)!);
        }
      }
      // One note at a time: the note's own texts are read, not the joined texts of all notes.
      for (const source of sources.filter((_, i) => i % 7 === 0)) {
        const hit = ready.search(needle, { scopeFile: source.path })[0];
        if (needle.length < 3 || hit === undefined) expect(hit?.score ?? 0, `${needle} in ${source.path} alone`).toBe(expected.get(source.path) ?? 0);
      }
    }
    // Every word must match; the scores add up.
    for (const query of ["ab c", "ba s", "c ab", "σα ab", "ab -ba"]) {
      const words = query.split(" ").filter((word) => !word.startsWith("-"));
      const excluded = query.split(" ").filter((word) => word.startsWith("-")).map((word) => word.slice(1));
      const wanted = new Map<string, number>();
      for (const source of sources) {
        const each = words.map((word) => expectedScore(source, word));
        if (each.every((score) => score > 0) && excluded.every((word) => expectedScore(source, word) === 0)) {
          wanted.set(source.path, each.reduce((sum, score) => sum + score, 0));
        }
      }
      for (const index of [ready, filling]) {
        const hits = new Map(index.search(query, { limit: 1000 }).map((hit) => [hit.path, hit.score]));
        expect(hits, query).toEqual(new Map([...wanted].map(([path, score]) => [path, Math.round(score * 1000) / 1000])));
      }
    }
  });

  it("finds the same notes by content and section from the library's postings and from the text", () => {
    const sources: SearchSource[] = corpus(150).map((source, i) => ({
      ...source,
      content: source.content + (i % 3 === 0 ? "\n# Part\nab c" : ""),
      headings: i % 3 === 0 ? [{ text: "Part", line: source.content.split("\n").length }] : [],
    }));
    // A word in one note's frontmatter only, in another's body only.
    sources.push(note("fm1.md", "---\nkind: zq\n---\nbody text", { bodyStart: 17 }), note("fm2.md", "---\nkind: other\n---\nzq in body", { bodyStart: 20 }));
    const ready = indexOf(...sources);
    const filling = indexOf(...sources);
    filling.deferLibrary = true;
    expect(paths(ready, "content:zq")).toEqual(["fm1.md", "fm2.md"]);
    const queries = ["content:(ab ba)", "section:(ab c)", "section:(abab c)", "content:bab", "section:(a-b xab)", "section:(σα c)"];
    // Expressions whose matches begin with plain letters, and ones that only seem to.
    queries.push("/ABA/", "/abab?/", "/abab+/", "/zq/", "/bab|zz/", "/kind:\\szq/", "/ab{2}/", "content:/abab/");
    for (const query of queries) {
      const found = paths(ready, query, { limit: 1000 });
      expect(found.length, query).toBeGreaterThan(0);
      expect(found, query).toEqual(paths(filling, query, { limit: 1000 }));
    }
  });
});

describe("matches of a hit", () => {
  it("highlights title, path, tags, properties and content lines", () => {
    const source = note("Plans/Garden plan.md", "---\nstatus: growing\n---\nWater the garden.\n\nnothing\nGarden beds\n", {
      title: "Garden plan",
      tags: ["home/garden"],
      frontmatter: Object.assign(Object.create(null), { status: "growing" }),
      bodyStart: 24,
      bodyStartLine: 3,
    });
    const [hit] = indexOf(source).search("garden tag:home [status:growing]");
    expect(hit.matches).toEqual([
      { field: "title", snippet: "Garden plan", ranges: [[0, 6]] },
      { field: "path", snippet: "Plans/Garden plan.md", ranges: [[6, 12]] },
      { field: "tag", snippet: "#home/garden", ranges: [[0, 5]] },
      { field: "property", line: 1, snippet: "status: growing", ranges: [[0, 6]] },
      { field: "content", line: 3, snippet: "Water the garden.", ranges: [[10, 16]] },
      { field: "content", line: 6, snippet: "Garden beds", ranges: [[0, 6]] },
    ]);
  });

  it("shows context lines and the first body line when nothing else matched", () => {
    const source = note("n.md", "one\ntwo target\nthree\n");
    const [hit] = indexOf(source).search("target", { contextLines: 1 });
    expect(hit.matches).toEqual([{ field: "content", line: 1, snippet: "one\ntwo target\nthree", ranges: [[8, 14]] }]);
    const [other] = indexOf(note("m.md", "\n\n  first real line  \n")).search("-zzz");
    expect(other.matches).toEqual([{ field: "content", line: 2, snippet: "first real line", ranges: [] }]);
  });

  it("cuts a long line to a window 60 characters before the match", () => {
    const line = "x".repeat(300) + "needle" + "y".repeat(300);
    const [hit] = indexOf(note("long.md", line)).search("needle");
    const match = hit.matches.find((entry) => entry.field === "content")!;
    expect(match.snippet.startsWith("…")).toBe(true);
    expect(match.snippet.endsWith("…")).toBe(true);
    expect(match.snippet.length).toBe(170 + 2);
    expect(match.snippet.slice(1, 61)).toBe("x".repeat(60));
    expect(match.ranges).toEqual([[61, 67]]);
  });

  it("builds the same matches when they are first read as with the search, and tells their fields at once", () => {
    // Notes with frontmatter, blank and blank-looking lines, Windows line ends, long lines, aliases and tags.
    const LINES = ["ab c", "   ", "x ab", "", "  \t ", "Ab AB ab", "σας ab", "c", "ba  ab", "y".repeat(200) + " ab " + "z".repeat(40), "- [ ] ab task"];
    let state = 5;
    const next = (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return Math.floor((state / 2147483648) * n);
    };
    const sources: SearchSource[] = [];
    for (let i = 0; i < 120; i++) {
      const front = next(3) === 0 ? `---\nstatus: ${next(2) ? "done" : "ab open"}\ntags: abc\n---\n` : "";
      const lines: string[] = [];
      for (let k = next(24); k >= 0; k--) lines.push(LINES[next(LINES.length)]);
      const body = lines.join(next(4) === 0 ? "\r\n" : "\n");
      sources.push(note(`f${next(3)}/n${i} ${next(2) ? "ab" : "x"}.md`, front + body, {
        title: next(4) === 0 ? `Ab ${i}` : `t${i}`,
        aliases: next(5) === 0 ? ["c ab"] : [],
        tags: next(4) === 0 ? ["abc/d"] : [],
        frontmatter: front === "" ? Object.create(null) : Object.assign(Object.create(null), { status: front.includes("done") ? "done" : "ab open", tags: "abc" }),
        bodyStart: front.length,
        bodyStartLine: front === "" ? 0 : 4,
      }));
    }
    const index = indexOf(...sources);
    const queries = ["ab", "ab c", "c -σα", '"ab c"', "ab OR σα", "/\\s{2,}/", "/ab\\s*$/", "tag:#abc ab", "[status]", "[status:done] c", "path:f1", "file:x c", "section:(ab c)", "-zzz"];
    const shown = (hits: readonly SearchHit[], fields: (hit: SearchHit) => unknown) =>
      hits.map((hit) => ({ path: hit.path, title: hit.title, score: hit.score, fields: fields(hit) }));
    for (const query of queries) {
      for (const options of [{}, { caseSensitive: true }, { contextLines: 1 }, { scopeFolder: "f1" }]) {
        const label = `${query} ${JSON.stringify(options)}`;
        const built = index.search(query, { ...options, limit: 1000 });
        const onDemand = index.search(query, { ...options, limit: 1000, matchesOnDemand: true });
        expect(shown(onDemand, (hit) => hit.matchFields), label).toEqual(shown(built, (hit) => hit.matches.map((match) => match.field)));
        expect(onDemand.map((hit) => hit.matches), label).toEqual(built.map((hit) => hit.matches));
        if (Object.keys(options).length === 0) expect(built.length, label).toBeGreaterThan(0);
      }
    }
    // A matched line that is blank gets no match, read on demand or not.
    const [blank] = indexOf(note("b.md", "ab  c\n    \nab")).search("/\\s{2,}/", { matchesOnDemand: true });
    expect(blank.matchFields).toEqual(["content"]);
    expect(blank.matches).toEqual([{ field: "content", line: 0, snippet: "ab  c", ranges: [[2, 4]] }]);
  });

  it("shapes short texts whole with leading blanks removed", () => {
    expect(shapeSnippet("   ab cd", [[3, 5]])).toEqual({ snippet: "ab cd", ranges: [[0, 2]] });
  });
});
