file(REMOVE_RECURSE
  "libqz05core.a"
)
