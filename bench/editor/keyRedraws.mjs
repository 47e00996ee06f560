// Lists, for keys typed mid-document in the seeded 10,000-line note, why the
// DOM update draws lines again besides the one typed in: every difference the
// comparison of the decoration sets before and after a key reports (a changed
// range, a changed point or a changed boundary), with the line it falls in,
// the set it came from and the classes of the marks open there, for Corvane's
// editor. Usage: node bench/editor/keyRedraws.mjs [--note lines.md] [--keys N] [--key x|Backspace]
// (the first two keys also bring the screen's blocks in; read the later ones).
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const keys = Number(argument("keys", "10"));

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-key-redraws-" });
await page.evaluate(([n]) => window.prepare("corvane", n), [note]);
await page.evaluate(() => {
  const content = document.querySelector(".cm-content");
  // The editor keeps its view on the content element under a property of its own.
  const view = content[Object.keys(content).find((name) => name.startsWith("cm"))].view;
  window.keyRedraws = [];
  const update = view.update;
  view.update = function (transactions) {
    const before = view.docView.decorations.slice();
    update.call(this, transactions);
    if (transactions.length !== 1 || !transactions[0].docChanged) return;
    const after = view.docView.decorations;
    const RangeSet = after.find((set) => typeof set?.constructor?.compare === "function").constructor;
    const { doc, selection } = view.state;
    const typedLine = doc.lineAt(selection.main.head).number;
    const describe = (values) => values.map((value) => value.spec?.class ?? value.spec?.attributes?.class ?? value.spec?.tagName ?? value.constructor.name).join(" ");
    // Each set compared alone tells which set a difference comes from.
    for (let index = 0; index < after.length; index++) {
      const a = typeof before[index] === "function" ? before[index](view) : before[index];
      const b = typeof after[index] === "function" ? after[index](view) : after[index];
      if (a === b) continue;
      const note = (kind, from, to, extra) => {
        const line = doc.lineAt(Math.min(from, doc.length));
        if (line.number === typedLine) return;
        window.keyRedraws.push({ kind, set: index, line: line.text.slice(0, 110), column: from - line.from, span: to - from, extra });
      };
      RangeSet.compare([a], [b], transactions[0].changes, {
        compareRange: (from, to, active, other) => note("range", from, to, `${describe(active)} | ${describe(other)}`),
        comparePoint: (from, to, point, other) => note("point", from, to, `${describe(point ? [point] : [])} | ${describe(other ? [other] : [])}`),
        boundChange: (pos) => note("bound", pos, pos, ""),
      });
    }
    window.keyRedraws.push({ kind: "key" });
  };
});
const key = argument("key", "x");
for (let index = 0; index < keys; index++) await page.keyboard.press(key);
for (const row of await page.evaluate(() => window.keyRedraws)) {
  if (row.kind === "key") console.log("-- key");
  else console.log(`  ${row.kind} set ${row.set} col ${row.column}+${row.span} ${row.extra} :: ${JSON.stringify(row.line)}`);
}
await close();
