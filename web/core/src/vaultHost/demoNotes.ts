/** One fixed note of the demo vault. */
export interface DemoNote {
  path: string;
  text: string;
}

/** The file the Japan trip note embeds. */
export const DEMO_MAP_PATH = "Attachments/kyoto-map.svg";

/** The trip note that embeds the sketch map. */
export const DEMO_MAP_NOTE = "Projects/Japan Trip Planning.md";

/** A 320 by 200 sketch map with three labelled points. */
export const KYOTO_MAP_SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200" viewBox="0 0 320 200">
  <rect width="320" height="200" fill="#f4efe6"/>
  <path d="M0 140 C 80 120, 160 160, 320 130" stroke="#8fb3d9" stroke-width="10" fill="none"/>
  <path d="M40 20 L 300 180 M 20 90 L 300 60" stroke="#c9bfae" stroke-width="3" fill="none"/>
  <circle cx="70" cy="60" r="6" fill="#c0392b"/>
  <text x="82" y="64" font-family="sans-serif" font-size="13" fill="#333">Kinkaku-ji</text>
  <circle cx="170" cy="100" r="6" fill="#c0392b"/>
  <text x="182" y="104" font-family="sans-serif" font-size="13" fill="#333">Gion</text>
  <circle cx="250" cy="160" r="6" fill="#c0392b"/>
  <text x="172" y="185" font-family="sans-serif" font-size="13" fill="#333">Fushimi Inari</text>
</svg>
`;

const DAILY_DATES = ["2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05", "2026-03-06"];
const DAILY_REVIEWS = ["Evergreen notes", "First principles", "Calmness is a superpower", "Creativity is combinatory", "Emergence"];
const DAILY_ACTIVITIES = ["reading", "stretching", "sketching", "journaling", "walking"];

function dailyNote(position: number, taken: ReadonlySet<number>): string {
  const date = DAILY_DATES[position];
  const around: string[] = [];
  if (position > 0 && taken.has(position - 1)) around.push(`← [[${DAILY_DATES[position - 1]}]]`);
  if (position < DAILY_DATES.length - 1 && taken.has(position + 1)) around.push(`[[${DAILY_DATES[position + 1]}]] →`);
  const review = DAILY_REVIEWS[position];
  const first = DAILY_REVIEWS[(position + 1) % DAILY_REVIEWS.length];
  const second = DAILY_REVIEWS[(position + 2) % DAILY_REVIEWS.length];
  const lines = [
    "---",
    `created: ${date}`,
    "tags: [daily]",
    "---",
    `# ${date}`,
    "",
  ];
  if (around.length > 0) lines.push(around.join("  "), "");
  lines.push(
    "## Plan",
    "- [x] Morning pages",
    `- [${position % 2 === 0 ? "x" : " "}] Review [[${review}]]`,
    `- [ ] Ten minutes of ${DAILY_ACTIVITIES[position]}`,
    "",
    "## Notes",
    `Thought about how [[${first}]] connects to [[${second}]].`,
    "",
  );
  return lines.join("\n");
}

const FIXED: DemoNote[] = [
  {
    path: "Ideas/Writing is telepathy.md",
    text: `---
tags: [evergreen]
created: 2025-11-04
---
# Writing is telepathy

A writer sends a thought across years and miles to a reader who was never met. Notes work the same way for your future self.

Related: [[Evergreen notes]], [[Books/Deep Work|Deep Work]] and [[References/On Writing|On Writing]].
`,
  },
  {
    path: "Evergreen notes.md",
    text: `---
aliases: [Permanent notes, Atomic notes]
tags: [evergreen, meta]
---
# Evergreen notes

Evergreen notes are written to last: one idea each, titled as a claim, linked densely.

- They grow with every link, as in [[Creativity is combinatory]].
- They are the backbone of a [[Projects/Digital garden|digital garden]].
- See also [[References/Zettelkasten]] and [[First principles]].
`,
  },
  {
    path: "Calmness is a superpower.md",
    text: `---
tags: [evergreen, health]
---
# Calmness is a superpower

A calm mind notices more and reacts less. Sleep and walks help more than any tool; see [[Health]].

It pairs well with [[What if it were easy]] and [[Philosophy]].
`,
  },
  {
    path: "Travel.md",
    text: `---
tags: [travel]
---
# Travel

Trips planned and remembered.

- [[Projects/Japan Trip Planning]]
- [[Projects/Kyoto]]
- Packing ideas live in [[Tools]].
`,
  },
  {
    path: "Creativity is combinatory.md",
    text: `---
tags: [evergreen]
---
# Creativity is combinatory

New ideas are old ideas meeting for the first time. Linking notes makes those meetings happen; see [[Evergreen notes]] and [[Emergence]].
`,
  },
  {
    path: "Emergence.md",
    text: `---
tags: [evergreen, philosophy]
---
# Emergence

Simple parts following simple rules can produce surprising wholes. A well-linked vault behaves a little like this. More in [[Philosophy]].
`,
  },
  {
    path: "Recipes.md",
    text: `---
tags: [recipes]
---
# Recipes

## Weeknight miso soup
- [x] Buy white miso
- [ ] Soak wakame
- [ ] Try it with tofu

## Pantry staples
- Rice
- Soy sauce
- Dried shiitake

Inspired by the food notes in [[Projects/Kyoto]].
`,
  },
  {
    path: "Books.md",
    text: `---
tags: [books]
---
# Books

Reading list and notes:

- [[Books/Deep Work]]
- [[Books/The Pragmatic Programmer]]
- [[References/On Writing]]
- [[Clippings/How to take smart notes]]
`,
  },
  {
    path: "Health.md",
    text: `---
tags: [health]
---
# Health

- [ ] Walk 8,000 steps a day
- [ ] Lights out by eleven
- [ ] Drink water before coffee

Why it matters: [[Calmness is a superpower]].
`,
  },
  {
    path: "What if it were easy.md",
    text: `---
tags: [idea]
---
# What if it were easy?

Asking this question turns a heavy task into a light one. It is a cousin of [[First principles]] and of [[Specialization is for insects]].
`,
  },
  {
    path: "Tools.md",
    text: `---
tags: [tools]
---
# Tools

The tools matter less than the habits. Still: a plain-text vault, a good pen, and [[Books/The Pragmatic Programmer]] on the shelf. Compare [[Evergreen notes]].
`,
  },
  {
    path: "Specialization is for insects.md",
    text: `---
tags: [evergreen]
---
# Specialization is for insects

Range beats depth when problems change. Borrow from many fields, as [[Creativity is combinatory]] suggests, and keep a [[Books]] list that wanders.
`,
  },
  {
    path: "First principles.md",
    text: `---
tags: [evergreen, philosophy]
aliases: [Reasoning from first principles]
---
# First principles

Break a problem into what is surely true, then build up again. See [[Philosophy]] and [[What if it were easy]].
`,
  },
  {
    path: "Philosophy.md",
    text: `---
tags: [philosophy]
---
# Philosophy

Notes on thinking about thinking: [[First principles]], [[Emergence]], [[Calmness is a superpower]].
`,
  },
  {
    path: DEMO_MAP_NOTE,
    text: `---
tags: [projects, travel]
status: planning
start: 2026-04-10
budget: 2400
---
# Japan trip planning

Two weeks in spring, mostly #travel/japan with a slow start in [[Projects/Kyoto|Kyoto]]. #planning

![[kyoto-map.svg|320]]

## To do
- [ ] Book flights
  - [x] Compare fares
  - [ ] Pick dates
- [ ] Rail pass
- [ ] Read the temple notes in [[Travel]]
`,
  },
  {
    path: "Projects/Kyoto.md",
    text: `---
tags: [travel]
aliases: [Kyōto, 京都]
---
# Kyoto

Temples, gardens and a very good bowl of soba. Part of [[Projects/Japan Trip Planning]].
`,
  },
  {
    path: "Projects/Digital garden.md",
    text: `---
tags: [projects]
status: active
rating: 4
---
# Digital garden

Publishing a few [[Evergreen notes]] as a small site.

- [x] Pick the notes
- [ ] Write an index page
- [ ] Link to [[Meta/Welcome to Corvane]]
`,
  },
  {
    path: "References/On Writing.md",
    text: `---
tags: [books]
author: Stephen King
rating: 5
status: read
---
# On Writing

Write with the door closed, rewrite with the door open. Connects to [[Ideas/Writing is telepathy]] and [[Books]].
`,
  },
  {
    path: "References/Zettelkasten.md",
    text: `---
tags: [meta]
---
# Zettelkasten

A slip-box of small linked notes, the ancestor of [[Evergreen notes]].
`,
  },
  {
    path: "Books/Deep Work.md",
    text: `---
tags: [books, productivity]
author: Cal Newport
rating: 4
status: read
---
# Deep Work

Long, undistracted stretches produce the work that matters. Pairs with [[Calmness is a superpower]] and [[Health]].
`,
  },
  {
    path: "Books/The Pragmatic Programmer.md",
    text: `---
tags: [books, tools]
author: David Thomas and Andrew Hunt
rating: 5
status: reading
---
# The Pragmatic Programmer

Care about your craft; think about your work. Listed in [[Tools]] and [[Books]].
`,
  },
  {
    path: "Clippings/How to take smart notes.md",
    text: `---
source: https://example.com/smart-notes
tags: [clippings, meta]
clipped: 2025-10-18
---
# How to take smart notes

Clipped summary: write notes in your own words and link them, as in [[References/Zettelkasten]].
`,
  },
  {
    path: "Meta/Welcome to Corvane.md",
    text: `---
tags: [meta]
---
# Welcome to Corvane

A short tour of this demo vault:

1. Press Ctrl+O for the quick switcher and Ctrl+P for the command palette.
2. Type \`[[\` in a note to link another note, such as [[Evergreen notes]].
3. Open the graph to see how the notes connect.
4. The backlinks panel lists every note that links here.
5. The tags pane groups notes by tag; try [[Meta/Tags guide]].
6. Search by property with a query such as [tags:meta].

Changes to the demo vault are not saved.
`,
  },
  {
    path: "Meta/Tags guide.md",
    text: `---
tags: [meta]
---
# Tags guide

Tags can sit in the text like #idea or #writing, and they can nest: #project/alpha and #area/home.
`,
  },
  {
    path: "Templates/Daily note.md",
    text: `---
created: "{{date}}"
tags: [daily]
---
# {{title}}

## Plan
- [ ] 

## Notes
`,
  },
  {
    path: "Templates/Book note.md",
    text: `---
tags: [books]
author:
rating:
status: reading
---
# {{title}}

## Summary

## Highlights
`,
  },
];

/** The number of fixed notes, daily notes included. */
export const FIXED_NOTE_COUNT = FIXED.length + DAILY_DATES.length;

/** The first `count` fixed notes, in their fixed order. */
export function fixedDemoNotes(count: number): DemoNote[] {
  const taken = FIXED.slice(0, Math.min(count, FIXED.length));
  const dailyCount = Math.max(0, Math.min(count - FIXED.length, DAILY_DATES.length));
  const dailyTaken = new Set(Array.from({ length: dailyCount }, (_, i) => i));
  for (let i = 0; i < dailyCount; i++) {
    taken.push({ path: `Daily/${DAILY_DATES[i]}.md`, text: dailyNote(i, dailyTaken) });
  }
  return taken;
}
