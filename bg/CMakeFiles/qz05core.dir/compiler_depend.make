# Empty compiler generated dependencies file for qz05core.
# This may be replaced when dependencies are built.
