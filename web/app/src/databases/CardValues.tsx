import { isEmptyValue, propertyLabel, type DatabaseDefinition, type DatabaseProperty, type DatabaseRow, type SessionContext } from "@corvane/core";
import { CellValue } from "./CellValue";

/** The non-empty values of a card or list item (a checkbox only when ticked). */
export function CardValues({ ctx, def, row, properties }: { ctx: SessionContext; def: DatabaseDefinition; row: DatabaseRow; properties: readonly DatabaseProperty[] }) {
  const shown = properties.filter((property) => {
    const value = row.values.get(property.key) ?? null;
    return property.type === "checkbox" ? value === true : !isEmptyValue(value);
  });
  if (shown.length === 0) return null;
  return (
    <dl className="crdb-values">
      {shown.map((property) => (
        <div key={property.key} className="crdb-values__item">
          <dt className="cr-visually-hidden">{propertyLabel(property)}</dt>
          <dd>
            {property.type === "checkbox" ? <span className="crdb-values__flag">{propertyLabel(property)}</span> : null}
            <CellValue ctx={ctx} property={property} value={row.values.get(property.key) ?? null} dbPath={def.path} />
          </dd>
        </div>
      ))}
    </dl>
  );
}
