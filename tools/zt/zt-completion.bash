# Bash completion for zt: subcommands, their actions and options, files where an option
# takes a file, the kinds of requests, container names where a NAME is expected.
# Installed as share/bash-completion/completions/zt.

# File (or with -d, folder) names, one per line so that blanks stay inside a name; bash
# quotes them and marks folders with '/'.
_zt_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen "${1:--f}" -- "$cur"))
}

# The container names of the token, from "zt container list". Only with a PIN given
# (--pin-file on the line, or ZT_PIN): without one zt would try the default PIN, and a
# wrong try counts towards locking the token. zt runs in a private folder, so that a
# failure's log line lands nowhere near the user's files.
_zt_containers() {
  local i pin_file="" module="" token=""
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --pin-file) pin_file=${words[i + 1]} ;;
      --module) module=${words[i + 1]} ;;
      --token) token=${words[i + 1]} ;;
    esac
  done
  [ -n "$pin_file" ] || [ -n "${ZT_PIN+set}" ] || return 0
  [ "$pin_file" = "-" ] && return 0
  local arguments=(container list)
  if [ -n "$pin_file" ]; then
    [[ $pin_file == /* ]] || pin_file=$PWD/$pin_file
    arguments+=(--pin-file "$pin_file")
  fi
  if [ -n "$module" ]; then
    [[ $module == */* && $module != /* ]] && module=$PWD/$module
    arguments+=(--module "$module")
  fi
  [ -n "$token" ] && arguments+=(--token "$token")
  local names
  names=$(cd "${TMPDIR:-/tmp}" && zt "${arguments[@]}" </dev/null 2>/dev/null | grep -v '^ ')
  local IFS=$'\n'
  COMPREPLY+=($(compgen -W "$names" -- "$cur"))
}

_zt() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local common="--module --token --pin-file --templates --help"
  case $prev in
    --module | --pin-file | --so-pin-file | --new-pin-file | --fields | --out)
      _zt_files
      return
      ;;
    --out-dir)
      _zt_files -d
      return
      ;;
    --container)
      _zt_containers
      return
      ;;
    --kind)
      COMPREPLY=($(compgen -W "organisation entrepreneur person" -- "$cur"))
      return
      ;;
    --key-algorithm)
      COMPREPLY=($(compgen -W "gost2001 gost2012-256 gost2012-512" -- "$cur"))
      return
      ;;
    --subject-rules)
      COMPREPLY=($(compgen -W "2011 2021" -- "$cur"))
      return
      ;;
    --templates)
      COMPREPLY=($(compgen -W "standard specified auto" -- "$cur"))
      return
      ;;
    --paramset | --expiring | --within)
      return
      ;;
    --token | --label | --inn | --ogrn | --ogrnip | --snils | --kpp | --surname | --given-name | \
      --common-name | --title | --organization | --unit | --street | --locality | --region | --country | --email)
      return
      ;;
  esac
  # The family and the action: the first two words that are not options or their values;
  # then the count of the positional arguments before the word being completed.
  local family="" action="" i word positional=0
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $word in
      --*=*) ;;
      --module | --token | --pin-file | --templates | --so-pin-file | --new-pin-file | --fields | --out | --out-dir | --kind | \
        --key-algorithm | --subject-rules | --paramset | --label | --container | --inn | --ogrn | --ogrnip | \
        --snils | --kpp | --surname | --given-name | --common-name | --title | --organization | --unit | --street | \
        --locality | --region | --country | --email | --expiring | --within) ((i++)) ;;
      -*) ;;
      *)
        if [ -z "$family" ]; then
          family=$word
        elif [ -z "$action" ]; then
          action=$word
        else
          ((positional++))
        fi
        ;;
    esac
  done
  if [ -z "$family" ]; then
    COMPREPLY=($(compgen -W "token container request cert pin dump report error --version $common" -- "$cur"))
    return
  fi
  local actions="" options=""
  case $family in
    token) actions="init list" ;;
    container) actions="create list delete" ;;
    request) actions="create batch check renew" ;;
    cert) actions="get show install install-batch" ;;
    pin) actions="change unblock" ;;
    dump) options="--json" ;;
    report) options="--expiring --json" ;;
    error) options="" ;;
  esac
  if [ -n "$actions" ] && [ -z "$action" ]; then
    COMPREPLY=($(compgen -W "$actions --help" -- "$cur"))
    return
  fi
  case "$family $action" in
    "token init") options="--label --so-pin-file" ;;
    "token list" | "container list") options="--json" ;;
    "container create") options="--key-algorithm --paramset" ;;
    "container delete") options="--yes" ;;
    "request create")
      options="--kind --container --out --existing --fields --no-check --key-algorithm --paramset --subject-rules --inn --ogrn --ogrnip --snils --kpp \
--surname --given-name --common-name --title --organization --unit --street --locality --region --country --email"
      ;;
    "request batch") options="--out-dir --no-check --redo" ;;
    "request check") options="--subject-rules --json" ;;
    "request renew") options="--container --out --batch --within --out-dir --no-check --key-algorithm --paramset --subject-rules" ;;
    "cert get") options="--der" ;;
    "cert install") options="--replace" ;;
    "pin change") options="--new-pin-file" ;;
    "pin unblock") options="--so-pin-file --new-pin-file" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
    return
  fi
  # A container NAME: cert get NAME FILE, cert install FILE NAME, cert show NAME|FILE,
  # container delete NAME.
  case "$family $action $positional" in
    "cert get 0" | "container delete 0")
      _zt_containers
      return
      ;;
    "cert install 1")
      _zt_containers
      return
      ;;
    "cert show 0")
      _zt_files
      _zt_containers
      return
      ;;
  esac
  _zt_files
}
complete -F _zt zt
