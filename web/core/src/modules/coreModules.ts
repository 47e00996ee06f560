import type { IconName } from "@corvane/ui";

/** One optional feature that a vault switches on or off under `settings.modules`. */
export interface CoreModule {
  /** The key in `settings.modules`. */
  readonly id: string;
  /** The label in the settings. */
  readonly name: string;
  /** One sentence shown under the label. */
  readonly description: string;
  readonly icon: IconName;
}

/** The core modules in the order the settings list them; every one is on by default. */
export const CORE_MODULES: readonly CoreModule[] = Object.freeze([
  {
    id: "graph",
    name: "Graph view",
    description: "See how your notes connect: a global graph of every link and a local graph around the current note.",
    icon: "graph",
  },
  {
    id: "canvas",
    name: "Canvas",
    description: "An infinite board for arranging notes, images and text cards, saved as an open .canvas file.",
    icon: "canvas",
  },
  {
    id: "backlinks",
    name: "Backlinks",
    description: "List every note that links to the current note, plus unlinked mentions of its title.",
    icon: "backlink",
  },
  { id: "outline", name: "Outline", description: "A clickable table of contents built from the headings of the current note.", icon: "outline" },
  {
    id: "daily-notes",
    name: "Daily notes",
    description: "Create and open a note for today (or any day) from a template, with previous/next day navigation.",
    icon: "calendar",
  },
  { id: "templates", name: "Templates", description: "Insert reusable note skeletons with variables such as the title, date and time.", icon: "template" },
  {
    id: "bookmarks",
    name: "Bookmarks",
    description: "Keep quick access to files, headings, folders, canvases and searches, organised in groups.",
    icon: "bookmark",
  },
  {
    id: "properties",
    name: "Properties",
    description: "Edit YAML frontmatter as typed fields: text, lists, numbers, checkboxes, dates and tags.",
    icon: "properties",
  },
  {
    id: "bases",
    name: "Bases",
    description: "Turn notes into tables, lists and cards that filter, sort and group by their properties.",
    icon: "database",
  },
  {
    id: "file-recovery",
    name: "File recovery",
    description: "Automatic snapshots of your notes so you can restore an earlier version after a mistake.",
    icon: "history",
  },
  {
    id: "word-count",
    name: "Word count",
    description: "Show words, characters and reading time for the current note or selection in the status bar.",
    icon: "info",
  },
  { id: "random-note", name: "Random note", description: "Open a random note from your vault to rediscover old ideas.", icon: "random" },
  {
    id: "slides",
    name: "Slides",
    description: "Present a note as a slideshow, one slide per section separated by a horizontal rule.",
    icon: "book",
  },
  { id: "audio-recorder", name: "Audio recorder", description: "Record a voice memo and embed it in the current note.", icon: "audio" },
  {
    id: "web-publish",
    name: "Publish as website",
    description: "Export selected notes as a self-contained static website you can host anywhere.",
    icon: "external",
  },
].map((module) => Object.freeze(module as CoreModule)));
