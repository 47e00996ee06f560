// Renders one very large note in a process of its own, so the test that runs
// it can cap the heap: run bundled, with "prose" or "links", it prints the
// sizes of the note and of its HTML and how many internal links it drew.
import { renderMarkdown } from "../../src/index";
import { generateCorpus } from "../../../../bench/parse/corpus";

const MEGABYTE = 1 << 20;
const PROSE_SIZE = 20 * MEGABYTE;
const LINK_COUNT = 100_000;

/** Real-world-shaped notes (headings, lists, links, code, callouts, tables) one after another, frontmatter left out. */
function proseNote(): string {
  const notes = generateCorpus({ notes: 400, seed: 3 }).map((note) => note.text.replace(/^---\n[\s\S]*?\n---\n/, ""));
  const parts: string[] = [];
  for (let index = 0, size = 0; size < PROSE_SIZE; index++) {
    const text = notes[index % notes.length];
    parts.push(text);
    size += text.length + 2;
  }
  return parts.join("\n\n");
}

function linksNote(): string {
  return Array.from({ length: LINK_COUNT }, (_, index) => `[[Note ${index}]]`).join(" ");
}

const text = process.argv[2] === "links" ? linksNote() : proseNote();
const html = renderMarkdown(text, { resolveLink: (link) => ({ href: `#${link.target}`, exists: true }) });
console.log(JSON.stringify({ noteLength: text.length, htmlLength: html.length, internalLinks: html.split('class="cr-link cr-link-internal"').length - 1 }));
