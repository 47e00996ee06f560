import { createDatabase, errorMessage, findLeaf, type OpenViewOptions, type SessionContext } from "@corvane/core";
import { DATABASE_VIEW_TYPE } from "./databaseViewDefinition";
import { openTemplateGallery } from "./templateGalleryState";

const NEW_DATABASE_NAME = "Untitled database";
const NEW_DATABASE_DESCRIPTION = "Describe what this database collects. Every note in this folder is a row.\n";

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

function join(folder: string, name: string): string {
  return folder === "" ? name : `${folder}/${name}`;
}

/** Opens a note in the database view, on a given view when named. */
export function openDatabase(ctx: SessionContext, path: string, options: { view?: string } & OpenViewOptions = {}): void {
  const { view, ...rest } = options;
  ctx.workspace.openView({ type: DATABASE_VIEW_TYPE, state: view === undefined ? { file: path } : { file: path, view } }, rest);
}

/** Makes "Untitled database" (or the next free number) in a folder, with its note inside, and opens it. */
export async function newDatabase(ctx: SessionContext, parentFolder?: string): Promise<string | null> {
  try {
    const active = ctx.workspace.activeFile();
    const parent = parentFolder ?? (active !== null ? folderOf(active) : "");
    const taken = new Set([...ctx.vault.allFolders(), ...ctx.vault.allFiles().map((file) => file.path)].map((path) => path.toLowerCase()));
    let name = NEW_DATABASE_NAME;
    for (let n = 2; taken.has(join(parent, name).toLowerCase()); n += 1) name = `${NEW_DATABASE_NAME} ${n}`;
    const folder = join(parent, name);
    await ctx.vault.createFolder(folder);
    const path = await createDatabase(ctx.vault, { folder, name, properties: [], views: [{ name: "Table", kind: "table" }], description: NEW_DATABASE_DESCRIPTION });
    openDatabase(ctx, path);
    return path;
  } catch (error) {
    ctx.notices.show(`Could not create the database: ${errorMessage(error)}`, { kind: "error" });
    return null;
  }
}

function activeLeafView(ctx: SessionContext): { type: string; file: string | null } | null {
  const state = ctx.workspace.getState();
  const view = findLeaf(state, state.activeLeafId)?.leaf.view;
  if (view === undefined) return null;
  const file = Object.hasOwn(view.state, "file") ? view.state.file : undefined;
  return { type: view.type, file: typeof file === "string" && file !== "" ? file : null };
}

/** The four database commands; answers the function that removes them. */
export function registerDatabaseCommands(ctx: SessionContext): () => void {
  const section = "Databases";
  const source = "core";
  const removers = [
    ctx.commands.register({ id: "database:new", name: "New database", icon: "database", section, source, callback: () => newDatabase(ctx) }),
    ctx.commands.register({ id: "database:open-template-gallery", name: "Open template gallery", icon: "template", section, source, callback: () => openTemplateGallery(ctx) }),
    ctx.commands.register({
      id: "database:open-as-database",
      name: "Open as database",
      icon: "database",
      section,
      source,
      checkCallback: (checking) => {
        const active = activeLeafView(ctx);
        const file = ctx.workspace.activeFile();
        if (file === null || !/\.md$/i.test(file) || active?.type === DATABASE_VIEW_TYPE) return false;
        if (!checking) openDatabase(ctx, file);
        return true;
      },
    }),
    ctx.commands.register({
      id: "database:edit-as-note",
      name: "Edit as note",
      icon: "file-text",
      section,
      source,
      checkCallback: (checking) => {
        const active = activeLeafView(ctx);
        if (active?.type !== DATABASE_VIEW_TYPE || active.file === null) return false;
        if (!checking) ctx.workspace.openView({ type: "markdown", state: { file: active.file } });
        return true;
      },
    }),
  ];
  return () => {
    for (const remove of removers) remove();
  };
}
