import { VaultError, toVaultError } from "./vaultError";

/** The browser database of vaults kept in the browser. */
export const BROWSER_VAULTS_DB = "corvane-browser-vaults";
const DB_VERSION = 1;
const VAULTS = "vaults";
const FILES = "files";

/** One vault the browser knows: a granted folder, a browser-stored vault or the demo. */
export interface BrowserVaultRecord {
  id: string;
  name: string;
  kind: "folder" | "memory" | "demo";
  createdMs: number;
  lastOpenedMs: number;
  /** Shown in the recent list. */
  listed: boolean;
  /** Folder vaults only: the granted directory handle. */
  handle?: FileSystemDirectoryHandle;
}

/** One stored file or folder of a browser-stored vault. */
export interface BrowserFileRecord {
  vaultId: string;
  path: string;
  kind: "file" | "dir";
  data?: Uint8Array;
  mtimeMs: number;
  ctimeMs: number;
}

/** What one flush writes: records to put and subtrees to delete first. */
export interface BrowserVaultChanges {
  put: Omit<BrowserFileRecord, "vaultId">[];
  deleteSubtrees: string[];
}

/** Options of a `BrowserVaultStore`. */
export interface BrowserVaultStoreOptions {
  /** The IndexedDB factory; the page's own when not given, none when null. */
  indexedDB?: IDBFactory | null;
  now?: () => number;
}

/** The upgrade step of each database version. */
const UPGRADES: ReadonlyMap<number, (db: IDBDatabase) => void> = new Map([
  [
    1,
    (db: IDBDatabase) => {
      db.createObjectStore(VAULTS, { keyPath: "id" });
      db.createObjectStore(FILES, { keyPath: ["vaultId", "path"] });
    },
  ],
]);

function keyRanges(): typeof IDBKeyRange {
  const ranges = (globalThis as { IDBKeyRange?: typeof IDBKeyRange }).IDBKeyRange;
  if (!ranges) throw new VaultError("UNSUPPORTED", "This browser does not provide IndexedDB storage.");
  return ranges;
}

/** Every key of a vault's files: compound keys of the vault id and any text path. */
function vaultFileRange(vaultId: string): IDBKeyRange {
  // Arrays sort after every text in IndexedDB, so [id, []] bounds every [id, path].
  return keyRanges().bound([vaultId, ""], [vaultId, []]);
}

/** Every key of the paths strictly below `path`: from "path/" up to (not with) "path0". */
function subtreeRange(vaultId: string, path: string): IDBKeyRange {
  return keyRanges().bound([vaultId, path + "/"], [vaultId, path + "0"], false, true);
}

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new VaultError("IO", "IndexedDB request failed"));
  });
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new VaultError("IO", "IndexedDB transaction failed"));
    tx.onabort = () => reject(tx.error ?? new VaultError("IO", "IndexedDB transaction aborted"));
  });
}

/** Random base-36 characters for record ids; collisions are also guarded by the time part. */
function randomSuffix(): string {
  return Math.random().toString(36).slice(2, 8);
}

/**
 * The browser's store of vaults: the vault list and the files of browser-stored
 * vaults, in IndexedDB. Every failure is a `VaultError`.
 */
export class BrowserVaultStore {
  private readonly factory: IDBFactory | null;
  private readonly now: () => number;
  private connection: Promise<IDBDatabase> | null = null;

  constructor(options: BrowserVaultStoreOptions = {}) {
    const factory =
      options.indexedDB !== undefined
        ? options.indexedDB
        : typeof indexedDB !== "undefined"
          ? indexedDB
          : null;
    this.factory = factory ?? null;
    this.now = options.now ?? (() => Date.now());
  }

  /** Whether the browser has a database at all. */
  get available(): boolean {
    return this.factory !== null;
  }

  /** Vault records, newest first; unlisted ones only when asked. */
  async listVaults(options: { includeUnlisted?: boolean } = {}): Promise<BrowserVaultRecord[]> {
    const records = await this.run<BrowserVaultRecord[]>([VAULTS], "readonly", (tx) =>
      requestDone(tx.objectStore(VAULTS).getAll()),
    );
    return records
      .filter((record) => options.includeUnlisted === true || record.listed)
      .sort((a, b) => b.lastOpenedMs - a.lastOpenedMs);
  }

  async getVault(id: string): Promise<BrowserVaultRecord | undefined> {
    return this.run([VAULTS], "readonly", (tx) =>
      requestDone(tx.objectStore(VAULTS).get(id) as IDBRequest<BrowserVaultRecord | undefined>),
    );
  }

  async putVault(record: BrowserVaultRecord): Promise<void> {
    await this.run([VAULTS], "readwrite", (tx) => requestDone(tx.objectStore(VAULTS).put(record)));
  }

  /** Stores and answers a new listed record, both times now. */
  async newVaultRecord(init: {
    name: string;
    kind: BrowserVaultRecord["kind"];
    id?: string;
    handle?: FileSystemDirectoryHandle;
  }): Promise<BrowserVaultRecord> {
    const now = this.now();
    const record: BrowserVaultRecord = {
      id: init.id ?? `b_${Math.floor(now).toString(36)}${randomSuffix()}`,
      name: init.name,
      kind: init.kind,
      createdMs: now,
      lastOpenedMs: now,
      listed: true,
    };
    if (init.handle !== undefined) record.handle = init.handle;
    await this.putVault(record);
    return record;
  }

  /** Marks a vault opened now and lists it again. */
  async touch(id: string): Promise<BrowserVaultRecord | undefined> {
    const record = await this.getVault(id);
    if (!record) return undefined;
    const touched = { ...record, lastOpenedMs: this.now(), listed: true };
    await this.putVault(touched);
    return touched;
  }

  /** Hides a vault from the list; its files stay. */
  async unlist(id: string): Promise<void> {
    const record = await this.getVault(id);
    if (record) await this.putVault({ ...record, listed: false });
  }

  /** Deletes a vault's record and every file of it, in one transaction. */
  async purgeVault(id: string): Promise<void> {
    await this.run([VAULTS, FILES], "readwrite", (tx) => {
      tx.objectStore(FILES).delete(vaultFileRange(id));
      tx.objectStore(VAULTS).delete(id);
    });
  }

  /** Every file record of a vault, in key order. */
  async loadFiles(vaultId: string): Promise<BrowserFileRecord[]> {
    return this.run([FILES], "readonly", (tx) =>
      requestDone(tx.objectStore(FILES).getAll(vaultFileRange(vaultId)) as IDBRequest<BrowserFileRecord[]>),
    );
  }

  /** Deletes the given subtrees, then puts the records, in one transaction. */
  async applyChanges(vaultId: string, changes: BrowserVaultChanges): Promise<void> {
    if (changes.put.length === 0 && changes.deleteSubtrees.length === 0) return;
    await this.run([FILES], "readwrite", (tx) => {
      const files = tx.objectStore(FILES);
      for (const path of changes.deleteSubtrees) {
        if (path === "") {
          files.delete(vaultFileRange(vaultId));
          continue;
        }
        files.delete([vaultId, path]);
        files.delete(subtreeRange(vaultId, path));
      }
      for (const record of changes.put) files.put({ ...record, vaultId });
    });
  }

  /** Runs `work` in one transaction and waits for the transaction to complete. */
  private async run<T>(
    stores: string[],
    mode: IDBTransactionMode,
    work: (tx: IDBTransaction) => Promise<T> | T,
  ): Promise<T> {
    const db = await this.open();
    try {
      const tx = db.transaction(stores, mode);
      const done = transactionDone(tx);
      let result: Promise<T>;
      try {
        result = Promise.resolve(work(tx));
      } catch (error) {
        // Nothing of a half-issued batch may reach the database.
        tx.abort();
        done.catch(() => undefined);
        throw error;
      }
      const [answer] = await Promise.all([result, done]);
      return answer;
    } catch (error) {
      throw toVaultError(error);
    }
  }

  private open(): Promise<IDBDatabase> {
    if (!this.connection) {
      this.connection = this.openDatabase();
      // A failed opening is forgotten so the next use tries again.
      this.connection.catch(() => {
        this.connection = null;
      });
    }
    return this.connection;
  }

  private openDatabase(): Promise<IDBDatabase> {
    const factory = this.factory;
    if (!factory) {
      return Promise.reject(new VaultError("UNSUPPORTED", "This browser does not provide IndexedDB storage."));
    }
    return new Promise((resolve, reject) => {
      let settled = false;
      let request: IDBOpenDBRequest;
      try {
        request = factory.open(BROWSER_VAULTS_DB, DB_VERSION);
      } catch (error) {
        reject(toVaultError(error));
        return;
      }
      request.onupgradeneeded = (event) => {
        const db = request.result;
        for (let version = event.oldVersion + 1; version <= (event.newVersion ?? DB_VERSION); version++) {
          UPGRADES.get(version)?.(db);
        }
      };
      request.onblocked = () => {
        settled = true;
        reject(new VaultError("IO", "Browser storage is blocked by another Corvane tab; close it and retry."));
      };
      request.onerror = () => {
        if (settled) return;
        settled = true;
        const error = request.error;
        reject(error ? toVaultError(error) : new VaultError("IO", "Could not open browser storage"));
      };
      request.onsuccess = () => {
        const db = request.result;
        if (settled) {
          // The caller already got the blocked message; this late connection is unused.
          db.close();
          return;
        }
        settled = true;
        db.onversionchange = () => {
          db.close();
          this.connection = null;
        };
        resolve(db);
      };
    });
  }
}
