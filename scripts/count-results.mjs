// Sums the JUnit reports of every suite into one closing line "N passed, N failed",
// after naming each failed test with the first line of its message, so the end of a
// long run says what broke.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const folder = process.argv[2];
let passed = 0;
let skipped = 0;
const failures = [];

function attribute(tag, name) {
  const match = new RegExp(`\\b${name}="([^"]*)"`).exec(tag);
  return match ? decodeEntities(match[1]) : "";
}

function decodeEntities(text) {
  return text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#(\d+);/g, (_, code) => String.fromCodePoint(Number(code)))
    .replace(/&#x([0-9a-f]+);/gi, (_, code) => String.fromCodePoint(parseInt(code, 16)))
    .replace(/&amp;/g, "&");
}

for (const name of readdirSync(folder).filter((file) => file.endsWith(".xml"))) {
  const xml = readFileSync(join(folder, name), "utf8");
  // Each <testcase ...> either closes itself or holds its outcome up to </testcase>.
  for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = match[3] ?? "";
    const failure = /<(failure|error)\b([^>]*)>?/.exec(body);
    if (failure) {
      const message = attribute(failure[2], "message") || decodeEntities(body.replace(/<[^>]*>/g, ""));
      const lines = message.split("\n").filter((line) => line.trim() !== "");
      // A runner's own banner comes before the failure: start at the first line that reports it.
      const start = Math.max(0, lines.findIndex((line) => /failure|error|expected|assert/i.test(line)));
      const firstLine = lines.slice(start, start + 4).map((line) => line.trim()).join(" | ");
      const where = [...new Set([attribute(match[1], "classname"), attribute(match[1], "name")])]
        .filter(Boolean)
        .join(" > ");
      failures.push(`${name.replace(/\.xml$/, "")}: ${where}\n    ${firstLine.slice(0, 400)}`);
    } else if (/<skipped\b/.test(body)) skipped += 1;
    else passed += 1;
  }
}
if (failures.length > 0) {
  console.log("Failed:");
  for (const failure of failures) console.log(`  ${failure}`);
}
console.log(`${passed} passed, ${failures.length} failed` + (skipped ? `, ${skipped} skipped` : ""));
process.exit(failures.length > 0 || passed === 0 ? 1 : 0);
