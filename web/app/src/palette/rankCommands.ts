import { RECENT_COMMANDS_MAX, type Command } from "@corvane/core";
import { fuzzyScore, type MatchRange } from "@corvane/shared-types";

/** The most rows the palette shows. */
export const PALETTE_ROW_LIMIT = 200;
/** What the most recent command gains; each older rank gains this much less. */
export const RECENT_COMMAND_BONUS = 40;
export const RECENT_COMMAND_BONUS_STEP = 4;
/** How far a match found only with the section in front ranks below the same match on the name. */
export const SECTION_MATCH_PENALTY = 25;

/** One ranked palette row: the command, the matched ranges of its name, its score. */
export interface PaletteRow {
  readonly command: Command;
  readonly ranges: readonly MatchRange[];
  readonly score: number;
}

// Names compare ignoring letter case and accents; sections by the locale's plain order.
const nameOrder = new Intl.Collator(undefined, { sensitivity: "base" });
const sectionOrder = new Intl.Collator();

function byName(a: Command, b: Command): number {
  return nameOrder.compare(a.name, b.name);
}

/** Rank 0 for the newest of the recent ids, and so on; only the first eight count. */
function recentRanks(recentIds: readonly string[]): Map<string, number> {
  const ranks = new Map<string, number>();
  for (const id of recentIds.slice(0, RECENT_COMMANDS_MAX)) if (!ranks.has(id)) ranks.set(id, ranks.size);
  return ranks;
}

/**
 * The palette's rows for the available commands, a query and the recent command
 * ids (newest first). An empty query lists the recent commands first, in recent
 * order, then the rest by section and name. Otherwise each command matches on
 * its name (highlighted) or, failing that, on "section name" (25 lower, nothing
 * highlighted); recent commands gain 40 for the newest down to 12 for the
 * eighth. At most 200 rows; a recent id that is not among the commands is not shown.
 */
export function rankCommands(commands: readonly Command[], query: string, recentIds: readonly string[]): PaletteRow[] {
  const ranks = recentRanks(recentIds);
  const text = query.trim();
  if (text === "") {
    const recent: Command[] = [];
    const others: Command[] = [];
    for (const command of commands) (ranks.has(command.id) ? recent : others).push(command);
    recent.sort((a, b) => ranks.get(a.id)! - ranks.get(b.id)!);
    others.sort((a, b) => sectionOrder.compare(a.section ?? "", b.section ?? "") || byName(a, b));
    return [...recent, ...others].slice(0, PALETTE_ROW_LIMIT).map((command, position) => ({ command, ranges: [], score: -position }));
  }
  const rows: PaletteRow[] = [];
  for (const command of commands) {
    let score: number;
    let ranges: readonly MatchRange[] = [];
    const onName = fuzzyScore(text, command.name);
    if (onName) {
      score = onName.score;
      ranges = onName.ranges;
    } else {
      const onSection = command.section ? fuzzyScore(text, `${command.section} ${command.name}`) : null;
      if (!onSection) continue;
      score = onSection.score - SECTION_MATCH_PENALTY;
    }
    const rank = ranks.get(command.id);
    if (rank !== undefined) score += RECENT_COMMAND_BONUS - RECENT_COMMAND_BONUS_STEP * rank;
    rows.push({ command, ranges, score });
  }
  rows.sort((a, b) => b.score - a.score || byName(a.command, b.command));
  return rows.slice(0, PALETTE_ROW_LIMIT);
}
