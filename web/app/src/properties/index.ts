// The properties panel's model: rows from the frontmatter, types and their conversions, edits.
export { convertPropertyValue, PROPERTY_TYPES, propertyTypeInfo, type PropertyTypeInfo } from "./propertyTypes";
export { invalidYamlBanner, PROPERTIES_SCAN_CHARS, readProperties, rowType, type PropertiesReading, type PropertyRow } from "./propertyRows";
export { addProperty, newPropertyType, renameProperty, setProperty, yamlKey } from "./propertyEdits";
