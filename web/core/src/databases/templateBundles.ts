import { updateFrontmatter } from "@corvane/markdown";
import { serializeDatabaseDefinition } from "./databaseDefinition";
import type { DatabaseDefinition, DatabaseProperty, DatabaseViewDef } from "./databaseModel";
import { addDaysToDateString, toDateString } from "./dateDisplay";
import { templateCover } from "./templateCovers";

/** One file a template bundle writes. */
export interface TemplateFile {
  readonly path: string;
  /** The note text, or the text of an SVG picture. */
  readonly content: string;
  /** The note to open afterwards. */
  readonly entry: boolean;
}

/** The gallery's categories of bundles. */
export type TemplateCategory = "work" | "personal" | "planning";

/** A ready-made set of databases and notes. */
export interface TemplateBundle {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly icon: string;
  readonly category: TemplateCategory;
  readonly preview: { readonly kind: DatabaseViewDef["kind"]; readonly columns: readonly string[] };
  /** A fresh list on every call, with every path inside `folder` and every sample date relative to `date`. */
  files(input: { folder: string; date: Date }): TemplateFile[];
}

/** The gallery's category choices, "all" first. */
export const TEMPLATE_CATEGORIES: readonly { readonly id: "all" | TemplateCategory; readonly label: string }[] = [
  { id: "all", label: "All" },
  { id: "work", label: "Work" },
  { id: "personal", label: "Personal" },
  { id: "planning", label: "Planning" },
];

/** A note text: the frontmatter's non-empty entries as block YAML, a blank line, then the body. */
export function noteWithFrontmatter(frontmatter: Readonly<Record<string, unknown>>, body: string): string {
  const entries = Object.create(null) as Record<string, unknown>;
  for (const key of Object.keys(frontmatter)) if (frontmatter[key] !== undefined && frontmatter[key] !== null) entries[key] = frontmatter[key];
  const text = body.replace(/^(?:\r?\n)+/, "");
  if (Object.keys(entries).length === 0) return text;
  return `${updateFrontmatter("", entries)}\n${text}`;
}

/** What the sample contents of a bundle are computed from. */
export interface SampleContext {
  /** The creation day plus `n` days, "YYYY-MM-DD". */
  day(n: number): string;
  readonly date: Date;
}

/** A sample row: its file name, values by property key and body. Relation values name rows of the target database. */
export interface SampleRow {
  readonly title: string;
  readonly values: Readonly<Record<string, unknown>>;
  readonly body?: string;
  /** A cover picture written beside the rows in this folder, named after the title; its path goes into `cover`. */
  readonly picture?: { readonly folder: string; readonly subtitle?: string };
}

/** One database of a bundle. */
export interface SampleDatabase {
  /** The folder inside the bundle folder ("" for the bundle folder itself). */
  readonly dir: string;
  readonly name: string;
  readonly entry?: boolean;
  readonly properties: readonly DatabaseProperty[];
  readonly views: readonly DatabaseViewDef[];
  readonly defaultView: string;
  readonly body: string;
  rows(sample: SampleContext): SampleRow[];
}

function join(...parts: string[]): string {
  return parts.filter((part) => part !== "").join("/");
}

/** The files of a bundle made of databases and extra notes. */
export function bundleFiles(
  folder: string,
  date: Date,
  databases: readonly SampleDatabase[],
  extra: (sample: SampleContext) => { path: string; content: string }[] = () => [],
): TemplateFile[] {
  const today = toDateString(date);
  const sample: SampleContext = { date, day: (n) => addDaysToDateString(today, n) };
  const files: TemplateFile[] = [];
  for (const database of databases) {
    const dir = join(folder, database.dir);
    const path = join(dir, `${database.name}.md`);
    const properties = database.properties.map((property) => (property.target === undefined ? property : { ...property, target: join(folder, property.target) }));
    const def: DatabaseDefinition = {
      version: 1,
      path,
      source: { folder: dir, recursive: false },
      properties,
      views: database.views,
      defaultView: database.defaultView,
    };
    files.push({ path, content: noteWithFrontmatter({ database: serializeDatabaseDefinition(def) }, database.body), entry: database.entry === true });
    const byKey = new Map(properties.map((property) => [property.key, property]));
    database.rows(sample).forEach((row, index) => {
      const values: Record<string, unknown> = Object.create(null);
      for (const [key, value] of Object.entries(row.values)) {
        const property = byKey.get(key);
        if (property?.type === "relation" && property.target !== undefined) {
          const targetDir = property.target.slice(0, property.target.lastIndexOf("/") + 1);
          values[key] = (Array.isArray(value) ? value : [value]).map((title) => `[[${targetDir}${String(title)}]]`);
        } else {
          values[key] = value;
        }
      }
      if (row.picture !== undefined) {
        const picture = join(folder, row.picture.folder, `${row.title}.svg`);
        values.cover = picture;
        files.push({ path: picture, content: templateCover(row.title, row.picture.subtitle, index), entry: false });
      }
      files.push({ path: join(dir, `${row.title}.md`), content: noteWithFrontmatter(values, row.body ?? ""), entry: false });
    });
  }
  for (const file of extra(sample)) files.push({ path: join(folder, file.path), content: file.content, entry: false });
  return files;
}
