/** Cover pictures of the template bundles' sample rows: 200 × 300 SVG cards. */

const COVER_COLORS = ["#3f5e8c", "#8c4f3f", "#3f7a5e", "#7a5a2e", "#5e3f8c", "#2e6f7a"];
const LINE_LENGTH = 14;
const MAX_LINES = 5;

/** Text made safe inside XML character data and attribute values. */
export function escapeXml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&apos;");
}

function wrap(text: string): string[] {
  const lines: string[] = [];
  let line = "";
  for (const word of text.split(/\s+/).filter(Boolean)) {
    if (line !== "" && line.length + 1 + word.length > LINE_LENGTH) {
      lines.push(line);
      line = word;
    } else {
      line = line === "" ? word : `${line} ${word}`;
    }
  }
  if (line !== "") lines.push(line);
  return lines.slice(0, MAX_LINES);
}

const MOTIFS = [
  '<circle cx="150" cy="70" r="34" fill="#ffffff22"/>',
  '<path d="M0 250 Q100 190 200 250 V300 H0 Z" fill="#ffffff1c"/>',
  '<rect x="24" y="40" width="152" height="6" rx="3" fill="#ffffff33"/><rect x="24" y="54" width="100" height="6" rx="3" fill="#ffffff22"/>',
  '<path d="M100 40 L130 100 L70 100 Z" fill="#ffffff22"/>',
];

/** A card picture for a sample: its colour and motif by position, the title (and subtitle) word-wrapped in a serif font. */
export function templateCover(title: string, subtitle: string | undefined, position: number): string {
  const label = subtitle === undefined ? title : `${title} by ${subtitle}`;
  const lines = wrap(title);
  const text = lines.map((line, index) => `<tspan x="24" dy="${index === 0 ? 0 : 26}">${escapeXml(line)}</tspan>`).join("");
  const by = subtitle === undefined ? "" : `<text x="24" y="${150 + lines.length * 26 + 10}" font-family="Georgia, serif" font-size="14" fill="#ffffffcc">${escapeXml(subtitle)}</text>`;
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="300" viewBox="0 0 200 300" role="img" aria-label="${escapeXml(label)}">`,
    `<rect width="200" height="300" rx="14" fill="${COVER_COLORS[position % COVER_COLORS.length]}"/>`,
    MOTIFS[position % MOTIFS.length],
    `<text x="24" y="150" font-family="Georgia, serif" font-size="22" fill="#ffffff">${text}</text>`,
    by,
    "</svg>",
    "",
  ].join("\n");
}
