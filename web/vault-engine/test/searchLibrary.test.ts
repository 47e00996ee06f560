import MiniSearch, { type Options } from "minisearch";
import { describe, expect, it } from "vitest";
import { SearchLibrary, TokenTable, holdsTermSeparator, occurrences } from "../src/searchLibrary";
import { CODED_ID_LIMIT, PostingArena, TermFields, TermPostings } from "../src/termPostings";

const OPTIONS: Options = {
  idField: "id",
  fields: ["title", "body"],
  storeFields: [],
  searchOptions: { boost: { title: 8, body: 1 }, prefix: true, fuzzy: false, combineWith: "AND" },
  autoVacuum: false,
};

const WORDS = ["alpha", "alphabet", "beta", "gamma", "delta", "Ölmühle", "straße", "zeta", "eta", "theta"];

/** A seeded stream of documents: the same every run, with repeated words and several lengths. */
function documents(count: number): { id: number; title: string; body: string }[] {
  let state = 7;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
  const docs = [];
  for (let id = 1; id <= count; id++) {
    const words: string[] = [];
    const length = 1 + Math.floor(next() * 40);
    for (let i = 0; i < length; i++) words.push(WORDS[Math.floor(next() * WORDS.length)]);
    docs.push({ id, title: WORDS[id % WORDS.length] + " " + id, body: words.join(next() < 0.5 ? " " : ", ") });
  }
  return docs;
}

/**
 * What a library keeps inside: every term with its postings per field (in the
 * term tree's own order, which a search walks and sums its scores in), the
 * field lengths and their averages, the documents' ids and their count.
 */
function insides(library: MiniSearch) {
  const view = library as unknown as {
    _index: Map<string, Map<number, Iterable<[number, number]>>>;
    _fieldLength: Map<number, number[]>;
    _avgFieldLength: number[];
    _documentIds: Map<number, unknown>;
  };
  const terms = [...view._index.entries()].map(([term, fields]) => [term, [...fields].map(([field, postings]) => [field, [...postings]])]);
  return { terms, lengths: [...view._fieldLength], averages: [...view._avgFieldLength], ids: [...view._documentIds], count: library.documentCount };
}

/** The same with the terms sorted, where only what is kept counts, not the tree's order. */
function sortedInsides(library: MiniSearch) {
  const inside = insides(library);
  inside.terms.sort();
  return inside;
}

describe("SearchLibrary", () => {
  it("answers every search exactly as the library with its own postings does, through additions and removals", () => {
    const plain = new MiniSearch(OPTIONS);
    const compact = new SearchLibrary(OPTIONS);
    const docs = documents(120);
    for (const doc of docs) {
      plain.add(doc);
      compact.add(doc);
    }
    // Take out every third document and put some back with new text: they come back with new numbers.
    for (const doc of docs.filter((_, index) => index % 3 === 0)) {
      plain.remove(doc);
      compact.remove(doc);
    }
    for (const doc of docs.filter((_, index) => index % 9 === 0)) {
      const changed = { ...doc, body: doc.body + " epsilon alpha" };
      plain.add(changed);
      compact.add(changed);
    }
    const queries: [string, object][] = [
      ["alpha", {}],
      ["alp", {}],
      ["alpha beta", {}],
      ["epsilon", {}],
      ["straße", {}],
      ["olmuhle", { fuzzy: 0.2 }],
      ["thetta", { fuzzy: 0.2 }],
      ["gamma", { combineWith: "OR" }],
      ["nothing", {}],
    ];
    for (const [query, options] of queries) {
      expect(compact.search(query, options), query).toEqual(plain.search(query, options));
    }
    expect(compact.documentCount).toBe(plain.documentCount);
    expect(compact.termCount).toBe(plain.termCount);
    expect(compact.postings("alpha", "body")).toBeInstanceOf(TermPostings);
  });

  it("files the same terms, field lengths and scores as the library's own add, whatever the text's edges and letters", () => {
    // Texts that start, end or consist of separators, case variants of one word,
    // a final sigma, letters beyond 16 bits, lone surrogates and separators of
    // every kind the tokenizer knows (Unicode spaces, punctuation beyond 16 bits).
    const texts = [
      "",
      " ",
      "...",
      "Alpha alpha ALPHA, beta",
      "  leading and trailing  ",
      "#tag\r\nline two\u2003em\u00a0space",
      "ΟΔΟΣ οδος Σίσυφος",
      "emoji 😀 word😀word 𝒳𝒴",
      "lone \ud800 high and \udc00 low\ud83d",
      "aegean\u{10100}separator and\u{1f600}",
      "İstanbul straße ǅemal",
      "a-b_c d.e f'g (h) [i] {j} \"k\" l/m n:o",
    ];
    const options: Options = { ...OPTIONS, fields: ["title", "body", "tags"] };
    const plain = new MiniSearch(options);
    const compact = new SearchLibrary(options);
    texts.forEach((body, id) => {
      const doc = { id, title: texts[(id + 3) % texts.length], body, tags: id % 2 === 0 ? undefined : body.toUpperCase() };
      plain.add(doc);
      compact.add(doc);
    });
    // Every term with its postings per field, the field lengths and their averages.
    expect(sortedInsides(compact)).toEqual(sortedInsides(plain));
    for (const query of ["alpha", "οδος", "οδοσ", "σίσυφος", "word", "😀", "istanbul", "i̇stanbul", "straße", "ǆemal", "separator", "high", "k", "n", "tag"]) {
      expect(compact.search(query), query).toEqual(plain.search(query));
      expect(compact.search(query, { prefix: false, combineWith: "OR" }), query).toEqual(plain.search(query, { prefix: false, combineWith: "OR" }));
    }
  });

  it("keeps the same postings as the library's own through thousands of additions and removals", () => {
    // Common words held by more documents than fit one chunk of postings, words
    // that come and go (their runs handed back and handed out again), and case
    // variants of words the library dropped; removals from the middle of long lists.
    const plain = new MiniSearch(OPTIONS);
    const compact = new SearchLibrary(OPTIONS);
    const live: { id: number; title: string; body: string }[] = [];
    let state = 11;
    const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let id = 1; id <= 3000; id++) {
      const words = [`Word${id % 700}`, `word${id}`, "common", id % 3 === 0 ? "Common" : "third"];
      for (let i = 0; i < next() * 6; i++) words.push(WORDS[Math.floor(next() * WORDS.length)]!);
      const doc = { id, title: `t${id % 40}`, body: words.join(" ") };
      plain.add(doc);
      compact.add(doc);
      live.push(doc);
      if (id % 4 === 0) {
        const [gone] = live.splice(Math.floor(next() * live.length), 1);
        plain.remove(gone!);
        compact.remove(gone!);
      }
    }
    expect(sortedInsides(compact)).toEqual(sortedInsides(plain));
    for (const query of ["common", "word7", "word699", "third", "t3", "alpha", "gamma delta"]) {
      expect(compact.search(query), query).toEqual(plain.search(query));
    }
    expect(compact.termCount).toBe(plain.termCount);
  });

  it("files a term again after every document holding it went", () => {
    const plain = new MiniSearch(OPTIONS);
    const compact = new SearchLibrary(OPTIONS);
    const first = { id: 1, title: "solo", body: "unique words here" };
    for (const library of [plain, compact]) {
      library.add(first);
      library.remove(first);
      library.add({ id: 2, title: "again", body: "unique again" });
      library.add({ id: 3, title: "", body: "words Unique" });
    }
    expect(compact.termCount).toBe(plain.termCount);
    expect(compact.search("unique")).toEqual(plain.search("unique"));
    expect(compact.search("words")).toEqual(plain.search("words"));
    expect(compact.termsHolding("uniq")).toEqual(["unique"]);
    expect(compact.postings("unique", "body")!.size).toBe(2);
  });

  it("reads which documents hold a term in a field, and how often", () => {
    const library = new SearchLibrary(OPTIONS);
    library.add({ id: "a", title: "Beta", body: "alpha alpha, beta" });
    const first = library.lastShortId;
    library.add({ id: "b", title: "Alpha", body: "gamma" });
    const counts: [number, number][] = [];
    library.postings("alpha", "body")!.forEachPosting((id, count) => counts.push([id, count]));
    expect(counts).toEqual([[first, 2]]);
    expect(library.postings("alpha", "title")!.get(library.lastShortId)).toBe(1);
    expect(library.postings("delta", "body")).toBeUndefined();
  });

  it("lists the terms holding a text, without terms the library dropped", () => {
    const library = new SearchLibrary(OPTIONS);
    const gone = { id: 1, title: "replan", body: "planet" };
    library.add(gone);
    library.add({ id: 2, title: "Plan", body: "airplane plan" });
    expect(library.termsHolding("plan").sort()).toEqual(["airplane", "plan", "planet", "replan"]);
    library.remove(gone);
    expect(library.termsHolding("plan").sort()).toEqual(["airplane", "plan"]);
    library.add({ id: 3, title: "", body: "planet" });
    expect(library.termsHolding("plan").sort()).toEqual(["airplane", "plan", "planet"]);
    expect(library.termsHolding("an\nai")).toEqual([]);
  });

  it("keeps its list of terms to about those the library holds, through waves of terms that come and go", async () => {
    const library = new SearchLibrary(OPTIONS);
    library.add({ id: "stays", title: "", body: "wavelength" });
    for (let wave = 0; wave < 6; wave++) {
      const documents = Array.from({ length: 2000 }, (_, i) => ({ id: `${wave}-${i}`, title: "", body: `wave${wave}x${i} common` }));
      for (const document of documents) library.add(document);
      expect(library.termsHolding(`wave${wave}x199`).sort()).toEqual([`wave${wave}x199`, ...Array.from({ length: 10 }, (_, i) => `wave${wave}x199${i}`)]);
      // Taken out term by term; the last wave discarded, which leaves its terms to the library.
      for (const document of documents) {
        if (wave < 5) library.remove(document);
        else library.discard(document.id);
      }
      if (wave === 4) {
        // Each term of the text on its own line: the dropped ones went from the list, not only from the answers.
        expect(library.termsJoined().split("\n").length).toBeLessThan(3 * 2000);
      }
    }
    await library.vacuum({ batchSize: 100_000, batchWait: 0 });
    expect(library.termsHolding("wave").sort()).toEqual(["wavelength"]);
    expect(library.termsJoined().split("\n").length).toBeLessThan(3 * 2000);
  });

  it("files the same postings as the library's own while its table of tokens is cleared of dropped terms and grows", () => {
    // Waves of documents whose tokens mostly go with them (the table is made afresh
    // without growing), then tokens that stay (it grows), long tokens that move the
    // code units kept, and case variants of tokens met before, some of them dropped.
    const plain = new MiniSearch(OPTIONS);
    const compact = new SearchLibrary(OPTIONS);
    const long = (n: number) => `Long${n}`.padEnd(700 + (n % 50), String.fromCharCode(97 + (n % 26)));
    let id = 0;
    for (let wave = 0; wave < 6; wave++) {
      const added: { id: number; title: string; body: string }[] = [];
      for (let i = 0; i < 1500; i++) {
        const n = wave * 1500 + i;
        const doc = { id: id++, title: `Kept${n % (400 * (wave + 1))}`, body: `gone${n} GONE${n - 1500} ${n % 97 === 0 ? long(n) : "short"} Ölmühle${n % 5}` };
        plain.add(doc);
        compact.add(doc);
        added.push(doc);
      }
      // All but every tenth go: their own tokens leave the library.
      for (const doc of added.filter((_, index) => index % 10 !== 0)) {
        plain.remove(doc);
        compact.remove(doc);
      }
    }
    expect(sortedInsides(compact)).toEqual(sortedInsides(plain));
    for (const query of ["kept1", "kept399", "gone10", "gone4500", "short", "long97", "long9000", "olmuhle3", "ölmühle"]) {
      expect(compact.search(query), query).toEqual(plain.search(query));
    }
    expect(compact.termCount).toBe(plain.termCount);
  });

  it("takes documents out as the library's own remove does: the same tree in the same order, lengths, warnings and errors", () => {
    // Documents sharing case variants of words across fields, texts of separators
    // only, letters beyond 16 bits, and terms that leave the tree at different
    // moments of a removal (the tree's order of children follows those moments).
    const texts = ["Alpha alpha beta", "", "...", "alpha Beta gamma", "emoji 😀 word😀word", "ΟΔΟΣ οδος", "alphabet alp al a", "beta, gamma; delta"];
    const warnings: string[][] = [[], []];
    const options = (sink: string[]): Options => ({ ...OPTIONS, fields: ["title", "body", "tags"], logger: (_level, message) => sink.push(message) });
    const plain = new MiniSearch(options(warnings[0]!));
    const compact = new SearchLibrary(options(warnings[1]!));
    const docs = texts.map((body, id) => ({ id, title: texts[(id + 3) % texts.length]!.toUpperCase(), body, tags: id % 3 === 0 ? undefined : `t${id} alpha` }));
    for (const doc of docs) {
      plain.add(doc);
      compact.add(doc);
    }
    for (const index of [3, 0, 6, 1, 4]) {
      plain.remove(docs[index]!);
      compact.remove(docs[index]!);
      expect(insides(compact), `after ${index}`).toEqual(insides(plain));
      for (const query of ["alpha", "al", "beta", "gamma", "οδος", "😀", "t2"]) expect(compact.search(query), query).toEqual(plain.search(query));
    }
    expect(compact.documentCount).toBe(plain.documentCount);
    // A document changed since it was added: the same warnings, the same postings left.
    const changed = { ...docs[7]!, body: "beta, gamma; epsilon" };
    plain.remove(changed);
    compact.remove(changed);
    expect(warnings[1]!.length).toBeGreaterThan(0);
    expect(warnings[1]).toEqual(warnings[0]);
    expect(insides(compact)).toEqual(insides(plain));
    expect(() => compact.remove(docs[3]!)).toThrow("cannot remove document with ID 3: it is not in the index");
    expect(() => compact.remove({ title: "no id" })).toThrow('document does not have ID field "id"');
  });

  it("files and takes out a document a few tokens at a time, and finishes it before any read or other change", () => {
    const docs = documents(30);
    const large = { id: 1000, title: "Large alpha", body: docs.map((doc) => doc.body).join(" ... ") + " ," };
    // Each read or change that comes while the large document is half in or half out.
    const reads: [string, (library: SearchLibrary) => unknown][] = [
      ["search", (library) => library.search("alpha")],
      ["postings", (library) => [...(library.postings("alpha", "body") ?? [])]],
      ["terms", (library) => library.termsHolding("alph")],
      ["count", (library) => library.documentCount],
      ["add", (library) => library.add({ id: 2000, title: "late", body: "alpha late" })],
    ];
    for (const step of [1, 7, 100]) {
      for (const [name, read] of reads) {
        const plain = new MiniSearch(OPTIONS);
        // Whole changes at once, as the library's own do them (the reads are this one's).
        const whole = new SearchLibrary(OPTIONS);
        const stepped = new SearchLibrary(OPTIONS);
        for (const doc of docs) {
          plain.add(doc);
          whole.add(doc);
          stepped.add(doc);
        }
        plain.add(large);
        whole.add(large);
        stepped.beginAdd(large);
        let steps = 1;
        while (!stepped.advance(step)) steps++;
        expect(steps).toBeGreaterThan(Math.floor(200 / step));
        expect(insides(stepped), `add by ${step}`).toEqual(insides(plain));
        // Out again: halfway, a read (or another change) finishes the removal first.
        plain.remove(large);
        whole.remove(large);
        stepped.beginRemove(large);
        stepped.advance(step);
        expect(stepped.changing).toBe(true);
        const answer = read(stepped);
        expect(stepped.changing).toBe(false);
        expect(answer, `${name} by ${step}`).toEqual(read(whole));
        if (name === "add") plain.add({ id: 2000, title: "late", body: "alpha late" });
        expect(insides(stepped), `${name} by ${step}`).toEqual(insides(plain));
      }
    }
  });

  it("keeps its term list near the library's size however many terms come and go", () => {
    const library = new SearchLibrary(OPTIONS);
    for (let id = 0; id < 3000; id++) {
      const doc = { id, title: "", body: `word${id}` };
      library.add(doc);
      library.remove(doc);
    }
    library.add({ id: "kept", title: "", body: "word77 other" });
    expect(library.termsHolding("word")).toEqual(["word77"]);
    expect(library.termsHolding("word7")).toEqual(["word77"]);
  });
});

describe("TokenTable", () => {
  it("finds every token it keeps, by its code units, as it drops the tokens of dropped terms and grows", () => {
    // Two hashes for all tokens: every lookup walks past others and compares code units.
    const hashOf = (token: string) => token.length % 2;
    const table = new TokenTable(16);
    const kept = new Map<string, TermFields | null>();
    const dropped = new Map<string, TermFields>();
    let stamp = 0;
    const add = (token: string, fields: TermFields | null) => {
      // Tokens stand inside a longer text, as in a field being filed.
      const text = `  ${token}.`;
      expect(table.find(text, 2, 2 + token.length, hashOf(token))).toBe(-1);
      table.add(text, 2, 2 + token.length, hashOf(token), token.toLowerCase(), fields, ++stamp);
    };
    const live = () => new TermFields().set(0, new TermPostings(1, 1));
    // Waves of mostly dropped tokens (the table is made afresh in place), then of
    // kept ones (it grows), some of them long enough to outgrow the code units' room.
    for (let wave = 0; wave < 8; wave++) {
      for (let i = 0; i < 300; i++) {
        const token = i % 37 === 0 ? `Long${wave}-${i}`.padEnd(3000 + i, "x") : `Tok${wave}-${i}`;
        const keep = wave >= 5 || i % 6 === 0;
        const fields = i % 50 === 0 ? null : keep ? live() : new TermFields();
        add(token, fields);
        if (keep || fields === null) kept.set(token, fields);
        else dropped.set(token, fields);
      }
    }
    expect(table.count).toBeLessThan(kept.size + dropped.size);
    for (const [token, fields] of kept) {
      const entry = table.find(`[${token}]`, 1, 1 + token.length, hashOf(token));
      expect(entry, token.slice(0, 20)).toBeGreaterThanOrEqual(0);
      expect(table.terms[entry]).toBe(token.toLowerCase());
      expect(table.fields[entry]).toBe(fields);
    }
    // A dropped token is either gone or still found as itself, never as another.
    for (const token of dropped.keys()) {
      const entry = table.find(token, 0, token.length, hashOf(token));
      if (entry >= 0) expect(table.terms[entry]).toBe(token.toLowerCase());
    }
    // Kept tokens stay in the order they came.
    const order = [...kept.keys()].map((token) => table.find(token, 0, token.length, hashOf(token)));
    expect(order).toEqual([...order].sort((a, b) => a - b));
  });
});

/** Checks that `postings` holds what `model` does, in id order, by every way of reading it; answers the postings in that order. */
function expectPostings(postings: TermPostings, model: Map<number, number>): [number, number][] {
  const expected = [...model].sort((a, b) => a[0] - b[0]);
  expect([...postings]).toEqual(expected);
  expect(postings.size).toBe(expected.length);
  const visited: [number, number][] = [];
  postings.forEachPosting((id, count) => visited.push([id, count]));
  expect(visited).toEqual(expected);
  return expected;
}

describe("TermPostings", () => {
  it("keeps ids in order whatever order they come in, with exact counts of any size", () => {
    const postings = new TermPostings(5, 1);
    postings.set(9, 3).set(2, 2 ** 20 + 7).set(7, 1).set(5, 4);
    expect([...postings]).toEqual([
      [2, 2 ** 20 + 7],
      [5, 4],
      [7, 1],
      [9, 3],
    ]);
    postings.set(2, 6);
    expect(postings.get(2)).toBe(6);
    expect(postings.delete(7)).toBe(true);
    expect(postings.delete(7)).toBe(false);
    expect(postings.has(7)).toBe(false);
    expect(postings.get(8)).toBeUndefined();
    expect(postings.size).toBe(3);
    // Ids far beyond a 32-bit count of documents keep their counts.
    postings.set(2 ** 32 + 1, 2 ** 20 - 1);
    expect(postings.get(2 ** 32 + 1)).toBe(2 ** 20 - 1);
    expect([...postings.keys()]).toEqual([2, 5, 9, 2 ** 32 + 1]);
  });

  it("keeps long lists in order through appends, inserts and removals anywhere", () => {
    // Lists longer than several chunks, with ids removed at chunk edges and inside, and ids put back between.
    const model = new Map<number, number>();
    const postings = new TermPostings(0, 1, new PostingArena());
    model.set(0, 1);
    for (let id = 1; id < 3000; id++) {
      postings.set(id, (id % 7) + 1);
      model.set(id, (id % 7) + 1);
    }
    for (const id of [511, 512, 513, 1023, 1024, 2999, 0, 1500, 700]) {
      expect(postings.delete(id)).toBe(true);
      model.delete(id);
    }
    for (const id of [512, 0, 1024, 3500]) {
      postings.set(id, 9);
      model.set(id, 9);
    }
    const expected = expectPostings(postings, model);
    // Emptied, then filled again: the runs handed back serve the same list.
    for (const [id] of expected) postings.delete(id);
    expect(postings.size).toBe(0);
    postings.set(4, 2);
    expect([...postings]).toEqual([[4, 2]]);
  });

  it("hands runs back to a shared arena without mixing up the terms using it", () => {
    const arena = new PostingArena();
    const lists = Array.from({ length: 40 }, (_, term) => new TermPostings(term, 1, arena));
    // Lists grow in turn (their runs move and are taken again by others); some are released on the way.
    for (let id = 100; id < 1400; id++) {
      lists.forEach((list, term) => {
        if (id % (term + 1) === 0) list.set(id, term + 1);
      });
      if (id === 700) lists[3]!.release();
    }
    lists.forEach((list, term) => {
      const filed = Array.from({ length: 1300 }, (_, i) => 100 + i).filter((id) => id % (term + 1) === 0 && (term !== 3 || id > 700));
      const expected = [...(term === 3 ? [] : [[term, 1]]), ...filed.map((id) => [id, term + 1])];
      expect([...list], `term ${term}`).toEqual(expected);
    });
  });

  it("keeps every posting and its count exact across the code's limits: counts near the largest a code holds, ids past the largest", () => {
    // A seeded walk of sets and deletes on lists sharing an arena, checked against Maps after each step.
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const arena = new PostingArena();
    const counts = [1, 2, 254, 255, 256, 1000, 2 ** 20, 2 ** 31];
    const lists = Array.from({ length: 6 }, (_, term) => ({ postings: new TermPostings(term, 1, arena), model: new Map([[term, 1]]) }));
    for (let step = 0; step < 6000; step++) {
      const { postings, model } = lists[Math.floor(random() * lists.length)]!;
      // Ids grow as the library numbers them; one list meets the id limit midway, the others never do.
      const past = postings === lists[0]!.postings && step > 3000;
      const id = past ? CODED_ID_LIMIT - 3 + Math.floor(random() * 6) : Math.floor((random() * step) / 2);
      if (random() < 0.3 && model.size > 1) {
        const known = [...model.keys()][Math.floor(random() * model.size)]!;
        expect(postings.delete(known)).toBe(true);
        model.delete(known);
      } else {
        const count = counts[Math.floor(random() * counts.length)]!;
        postings.set(id, count);
        model.set(id, count);
      }
    }
    for (const { postings, model } of lists) {
      const expected = expectPostings(postings, model);
      for (const [id, count] of expected) expect(postings.get(id)).toBe(count);
      expect(postings.has(CODED_ID_LIMIT + 10)).toBe(false);
    }
    expect(lists[0]!.postings.has(CODED_ID_LIMIT)).toBe(lists[0]!.model.has(CODED_ID_LIMIT));
    expect([...lists[0]!.model.keys()].some((id) => id >= CODED_ID_LIMIT)).toBe(true);
    // A list whose first id is past the limit.
    const late = new TermPostings(CODED_ID_LIMIT, 300, arena).set(4, 2);
    expect([...late]).toEqual([
      [4, 2],
      [CODED_ID_LIMIT, 300],
    ]);
  });

  it("hands out its ids as they were when asked for", () => {
    const postings = new TermPostings(1, 1);
    postings.set(2, 1).set(3, 1);
    const seen: number[] = [];
    for (const id of postings.keys()) {
      seen.push(id);
      postings.delete(id);
    }
    expect(seen).toEqual([1, 2, 3]);
    expect(postings.size).toBe(0);
  });
});

describe("term helpers", () => {
  it.each([
    ["plan", false],
    ["plan next", true],
    ["a-b", true],
    ["tab\there", false],
    ["c++", false],
  ])("holdsTermSeparator(%j) is %s", (text, expected) => {
    expect(holdsTermSeparator(text)).toBe(expected);
  });

  it("counts occurrences from the left without overlaps", () => {
    expect(occurrences("aaaa", "aa")).toBe(2);
    expect(occurrences("planplan plan", "plan")).toBe(3);
    expect(occurrences("x", "plan")).toBe(0);
  });
});
