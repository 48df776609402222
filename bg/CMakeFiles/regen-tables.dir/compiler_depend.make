# Empty custom commands generated dependencies file for regen-tables.
# This may be replaced when dependencies are built.
