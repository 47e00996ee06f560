// A seeded web page of about 1 MB for the clipboard conversion: nested lists,
// tables, quotes, links, emphasis and code.
import { seededRandom } from "../../engine/vault";

const WORDS = ["garden", "plan", "the", "and", "river", "<b>bold</b>", "<em>soft</em>", "<code>x*y</code>", "<a href=\"https://example.com/a b\">link</a>", "stone", "[x]", "a_b"];
const PAGE_BYTES = 1_000_000;
const LIST_DEPTH = 4;

function sentence(random: () => number): string {
  return Array.from({ length: 6 + Math.floor(random() * 10) }, () => WORDS[Math.floor(random() * WORDS.length)]).join(" ");
}

function list(random: () => number, depth: number): string {
  const items = Array.from({ length: 2 + Math.floor(random() * 3) }, () => "<li>" + sentence(random) + (depth < LIST_DEPTH && random() < 0.4 ? list(random, depth + 1) : "") + "</li>");
  return (random() < 0.5 ? "<ul>" : "<ol>") + items.join("") + (depth % 2 ? "</ol>" : "</ul>");
}

function block(random: () => number, index: number): string {
  switch (Math.floor(random() * 6)) {
    case 0:
      return `<h2>Section ${index}</h2>`;
    case 1:
      return list(random, 0);
    case 2:
      return `<blockquote><p>${sentence(random)}</p><p>${sentence(random)}</p></blockquote>`;
    case 3:
      return `<table><tr><th>a|b</th><th>c</th></tr><tr><td>${sentence(random)}</td><td>${index}</td></tr></table>`;
    case 4:
      return `<pre><code class="language-js">const value = ${index};\nif (value &lt; 2) run();\n</code></pre>`;
    default:
      return `<p>${sentence(random)}</p>`;
  }
}

/** The benchmark page's HTML. */
export function generateHtmlPage(): string {
  const random = seededRandom(37);
  const parts: string[] = ["<html><body>"];
  let size = 0;
  for (let index = 0; size < PAGE_BYTES; index++) {
    const part = block(random, index);
    parts.push(part);
    size += part.length;
  }
  parts.push("</body></html>");
  return parts.join("\n");
}
