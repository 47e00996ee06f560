import {
  addDatabaseProperty,
  addPropertyOption,
  createDatabaseRow,
  errorMessage,
  moveRowToGroup,
  removeDatabaseProperty,
  renameDatabaseProperty,
  saveDatabaseDefinition,
  updateDatabaseRow,
  type BoardGroup,
  type DatabaseDefinition,
  type DatabaseProperty,
  type DatabaseRow,
  type OptionColor,
  type RowValuesInput,
  type SessionContext,
} from "@corvane/core";
import { createSubtaskRow } from "./subtasks";

/** Every change a database view makes, each reporting its own failure as a notice. */
export interface DatabaseActions {
  /** The definition as of the last successful change made through these actions. */
  readonly def: () => DatabaseDefinition;
  setValues(row: Pick<DatabaseRow, "path" | "title">, values: RowValuesInput): Promise<boolean>;
  newRow(values?: RowValuesInput, title?: string): Promise<string | null>;
  moveToGroup(row: Pick<DatabaseRow, "path" | "title">, key: string, group: Pick<BoardGroup, "value" | "label">): Promise<boolean>;
  saveDef(def: DatabaseDefinition): Promise<boolean>;
  addProperty(property: DatabaseProperty): Promise<boolean>;
  renameProperty(oldKey: string, newKey: string): Promise<boolean>;
  removeProperty(key: string): Promise<boolean>;
  addOption(key: string, option: { value: string; color?: OptionColor }): Promise<boolean>;
  addSubtask(row: Pick<DatabaseRow, "path" | "title">, title?: string): Promise<string | null>;
  openRow(path: string, options?: { newTab?: boolean }): void;
}

/** The actions of one definition; each keeps the definition it last saved as the current one. */
export function createDatabaseActions(ctx: SessionContext, initial: DatabaseDefinition): DatabaseActions {
  let current = initial;
  const { vault, notices } = ctx;
  const fail = (message: string, error: unknown, retry?: () => void) => {
    notices.show(`${message}: ${errorMessage(error)}`, { kind: "error", action: retry ? { label: "Retry", run: retry } : undefined });
  };
  const actions: DatabaseActions = {
    def: () => current,
    async setValues(row, values) {
      try {
        await updateDatabaseRow(vault, row.path, current, values);
        return true;
      } catch (error) {
        fail(`Could not update "${row.title}"`, error, () => void actions.setValues(row, values));
        return false;
      }
    },
    async newRow(values, title) {
      try {
        return await createDatabaseRow(vault, current, { values, title });
      } catch (error) {
        fail("Could not create the row", error);
        return null;
      }
    },
    async moveToGroup(row, key, group) {
      try {
        await moveRowToGroup(vault, current, row.path, key, group.value);
        return true;
      } catch (error) {
        fail(`Could not move "${row.title}" to ${group.label}`, error, () => void actions.moveToGroup(row, key, group));
        return false;
      }
    },
    async saveDef(def) {
      try {
        await saveDatabaseDefinition(vault, def);
        current = def;
        return true;
      } catch (error) {
        fail("Could not save the database settings", error, () => void actions.saveDef(def));
        return false;
      }
    },
    async addProperty(property) {
      try {
        current = await addDatabaseProperty(vault, current, property);
        return true;
      } catch (error) {
        fail(`Could not add "${property.key}"`, error);
        return false;
      }
    },
    async renameProperty(oldKey, newKey) {
      try {
        const trimmed = newKey.trim();
        const count = await renameDatabaseProperty(vault, current, oldKey, newKey);
        if (trimmed === oldKey) return true;
        current = renamedDefinition(current, oldKey, trimmed);
        const rows = count > 0 ? ` on ${count} ${count === 1 ? "row" : "rows"}` : "";
        notices.show(`Renamed "${oldKey}" to "${trimmed}"${rows}`, { kind: "success" });
        return true;
      } catch (error) {
        fail(`Could not rename "${oldKey}"`, error);
        return false;
      }
    },
    async removeProperty(key) {
      try {
        current = await removeDatabaseProperty(vault, current, key);
        notices.show(`Removed "${key}" from the schema. Values stay in the row notes.`, { kind: "info" });
        return true;
      } catch (error) {
        fail(`Could not remove "${key}"`, error);
        return false;
      }
    },
    async addOption(key, option) {
      try {
        current = await addPropertyOption(vault, current, key, option);
        return true;
      } catch (error) {
        fail(`Could not add the option "${option.value}"`, error);
        return false;
      }
    },
    async addSubtask(row, title) {
      try {
        return await createSubtaskRow(vault, current, row.path, title);
      } catch (error) {
        fail(`Could not add a subtask to "${row.title}"`, error);
        return null;
      }
    },
    openRow(path, options) {
      ctx.workspace.openFile(path, { newTab: options?.newTab === true });
    },
  };
  return actions;
}

/** The definition a key rename leaves behind (what the rename saved). */
function renamedDefinition(def: DatabaseDefinition, oldKey: string, newKey: string): DatabaseDefinition {
  const swap = (key: string) => (key === oldKey ? newKey : key);
  const renameFilter = (node: unknown): unknown => {
    if (typeof node !== "object" || node === null) return node;
    const record = node as Record<string, unknown>;
    if (Object.hasOwn(record, "and")) return { and: (record.and as unknown[]).map(renameFilter) };
    if (Object.hasOwn(record, "or")) return { or: (record.or as unknown[]).map(renameFilter) };
    if (Object.hasOwn(record, "not")) return { not: renameFilter(record.not) };
    return record.property === oldKey ? { ...record, property: newKey } : record;
  };
  return {
    ...def,
    properties: def.properties.map((property) => (property.key === oldKey ? { ...property, key: newKey } : property)),
    views: def.views.map((view) => ({
      ...view,
      ...(view.columns ? { columns: view.columns.map(swap) } : {}),
      ...(view.sort ? { sort: view.sort.map((rule) => ({ ...rule, property: swap(rule.property) })) } : {}),
      ...(view.groupBy !== undefined ? { groupBy: swap(view.groupBy) } : {}),
      ...(view.cover !== undefined ? { cover: swap(view.cover) } : {}),
      ...(view.date !== undefined ? { date: swap(view.date) } : {}),
      ...(view.filter !== undefined ? { filter: renameFilter(view.filter) as DatabaseDefinition["views"][number]["filter"] } : {}),
    })),
  };
}
