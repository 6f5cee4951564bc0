#!/bin/sh
# mkdist.sh - builds the distribution directory of the Velko vpzz package.
#
# Usage:
#   mkdist.sh --source PKGSRC --programs DIR --tree TREE --out DIST
#             --version VERSION --piece-size BYTES --mtime SECONDS
#             --compress PROGRAM [--catalogues DIR] [--strip PROGRAM]
#             [--setup FILE]
#
#   PKGSRC   the package's sources (this directory: ARVTvpzz/, payload/)
#   DIR      the built programs of the package
#   TREE     where the archive's content is assembled; it is kept, so that
#            tests can compare an unpacked distribution with it
#   DIST     the distribution directory to make (replaced whole)
#   SECONDS  modification time of every object (the package map records it)
#   DIR      the built catalogues in the layout of a tool directory
#            (trans.conf, db/<lang>/<name>.vdb): the content of the
#            prototype's files below the application directory vpzz/ that
#            it holds
#
# The archive's content (TREE):
#   pkg.list              the package's install list, first in the archive
#   ARVTvpzz/             the system package in SVR4 directory form: pkginfo,
#                         pkgmap, install/copyright, reloc/vpzz/... (below
#                         BASEDIR), root/etc/Velko/... (absolute paths)
#   vprint VPQ VPRM doc/ vpzz.conf.sample vpzzstart.xml vpzzstart.rc
#                         what pkg.list copies into the application directory
#
# The distribution directory (DIST):
#   pkg_tar.aa, pkg_tar.ab, ...   consecutive pieces of Solarisi386Vpzz.tar.Z,
#                                 the tar archive of TREE compressed with
#                                 compress(1), each piece BYTES long but the last
#   disks                         one name a line (4096 bytes at most, all that
#                                 setup reads): disks, every piece in order,
#                                 isize, tsize, then end_of_list
#   isize                         KiB the installed package needs
#   tsize                         KiB the installer's work area needs at its peak
#   setup                         the installer, when --setup is given
#
# Sizes are counted the way du(1) counts them on Linux file systems: every
# regular file rounded up to whole 4-KiB blocks, every directory one block,
# links nothing.
#   isize = ARVTvpzz/reloc and ARVTvpzz/root (what pkgadd installs) plus the
#           objects pkg.list copies (TREE less pkg.list and ARVTvpzz) plus one
#           block for each object that the installation makes beside them:
#           the base directory, the interface scripts (two blocks each) and
#           the flags file, the spool and download directories, the package
#           record (two directories, pkginfo, copyright) and its contents
#           lines, the queue database, and what pkg.list makes (a block for
#           each t, newdir and bat launcher)
#   tsize = the work area with everything in it at once: the copied pieces and
#           list files, the joined archive, the uncompressed tar file and the
#           unpacked TREE
set -eu
# The archive records every object's mode: those made here (directories that
# mkdir -p adds, copies) must not depend on the caller's umask.
umask 022

die() { printf 'mkdist: %s\n' "$*" >&2; exit 1; }

src= progs= tree= out= version= piece= mtime= compress= strip= setup= catalogues=
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "$1 needs a value"
    case $1 in
        --source) src=$2 ;;
        --programs) progs=$2 ;;
        --tree) tree=$2 ;;
        --out) out=$2 ;;
        --version) version=$2 ;;
        --piece-size) piece=$2 ;;
        --mtime) mtime=$2 ;;
        --compress) compress=$2 ;;
        --strip) strip=$2 ;;
        --setup) setup=$2 ;;
        --catalogues) catalogues=$2 ;;
        *) die "unknown option $1" ;;
    esac
    shift 2
done
for v in src progs tree out version piece mtime compress; do
    eval "[ -n \"\$$v\" ]" || die "--$v is missing"
done
case $piece in *[!0-9]* | 0*) die "bad piece size $piece" ;; esac
case $mtime in *[!0-9]*) die "bad modification time $mtime" ;; esac

pkg=ARVTvpzz
work=$out.work
rm -rf "$tree" "$work" "$out.new"
# On a failure the previous distribution stays as it was.
trap 'rm -rf "$work" "$out.new"' EXIT
mkdir -p "$tree/$pkg" "$work" "$out.new"
entries=$work/entries

# Puts one file into the tree: a built program stripped, anything else as is.
place() { # source destination mode
    mkdir -p "$(dirname "$3")"
    if [ -n "$strip" ] && [ "$(dirname "$1")" = "$progs" ]; then
        "$strip" -o "$2" "$1"
    else
        cp "$1" "$2"
    fi
    chmod "$3" "$2"
}
program_or() { # name fallback
    if [ -f "$progs/$1" ]; then echo "$progs/$1"; else echo "$2"; fi
}
catalogue_or() { # package path, fallback
    case $1 in
        vpzz/*) if [ -n "$catalogues" ] && [ -f "$catalogues/${1#vpzz/}" ]; then
            echo "$catalogues/${1#vpzz/}"
            return
        fi ;;
    esac
    echo "$2"
}

# The system package, from its prototype.
sed "s/@VERSION@/$version/g" "$src/$pkg/pkginfo.in" >"$tree/$pkg/pkginfo"
chmod 644 "$tree/$pkg/pkginfo"
: >"$entries"
while read -r type class path mode owner group; do
    case $type in '' | '#'*) continue ;; esac
    case $path in
        /*) dest=$tree/$pkg/root$path from=$src/$pkg/root$path ;;
        *) dest=$tree/$pkg/reloc/$path from=$src/$pkg/reloc/$path ;;
    esac
    case $type in
        i)
            # "i NAME": the NAME is in the class column.
            if [ "$class" != pkginfo ]; then
                mkdir -p "$tree/$pkg/install"
                cp "$src/$pkg/$class" "$tree/$pkg/install/$class"
                chmod 644 "$tree/$pkg/install/$class"
            fi
            ;;
        d)
            mkdir -p "$dest"
            [ "$mode" = "?" ] && chmod 755 "$dest" || chmod "$mode" "$dest"
            ;;
        f)
            from=$(program_or "$(basename "$path")" "$from")
            from=$(catalogue_or "$path" "$from")
            [ -f "$from" ] || die "no content for $path ($from)"
            place "$from" "$dest" "$mode"
            ;;
        s)
            link=${path%%=*} target=${path#*=}
            case $link in /*) dest=$tree/$pkg/root$link ;; *) dest=$tree/$pkg/reloc/$link ;; esac
            mkdir -p "$(dirname "$dest")"
            ln -s "$target" "$dest"
            ;;
        *) die "prototype: type $type is not supported" ;;
    esac
    echo "$type $class $path $mode $owner $group" >>"$entries"
done <"$src/$pkg/prototype"

# What pkg.list copies, and the list itself.
cp -R "$src/payload/." "$tree/"
find "$tree" -path "$tree/$pkg" -prune -o -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
for p in vprint VPQ VPRM; do
    [ -f "$progs/$p" ] || die "program $p is not built"
    place "$progs/$p" "$tree/$p" 755
done
chmod 755 "$tree/vpzzstart.rc"

find "$tree" -exec touch -h -d "@$mtime" {} +

# The package map: sizes in bytes, System V sum checksums, times; the header
# gives the part count and the 512-byte blocks of all file contents.
checksum() { sum -s <"$1" | cut -d' ' -f1; }
size() { stat -c %s "$1"; }
blocks=0
map=$work/pkgmap.body
info=$work/pkgmap.info
: >"$map"
: >"$info"
while read -r type class path mode owner group; do
    case $path in /*) file=$tree/$pkg/root$path ;; *) file=$tree/$pkg/reloc/$path ;; esac
    case $type in
        d) echo "1 d $class $path $mode $owner $group" >>"$map" ;;
        s) echo "1 s $class $path" >>"$map" ;;
        f | i)
            if [ "$type" = i ]; then
                file=$tree/$pkg/install/$class
                [ "$class" = pkginfo ] && file=$tree/$pkg/pkginfo
            fi
            n=$(size "$file")
            blocks=$((blocks + (n + 511) / 512))
            if [ "$type" = i ]; then
                echo "1 i $class $n $(checksum "$file") $mtime" >>"$info"
            else
                echo "1 f $class $path $mode $owner $group $n $(checksum "$file") $mtime" >>"$map"
            fi
            ;;
    esac
done <"$entries"
{
    echo ": 1 $blocks"
    cat "$map" "$info"
} >"$tree/$pkg/pkgmap"
chmod 644 "$tree/$pkg/pkgmap"
touch -d "@$mtime" "$tree/$pkg/pkgmap" "$tree/$pkg"

# The archive: pkg.list first, then the rest in name order.
archive=$work/Solarisi386Vpzz.tar
(
    cd "$tree"
    # shellcheck disable=SC2046
    tar --format=ustar --owner=0 --group=0 --numeric-owner --sort=name -cf "$archive" \
        pkg.list $(LC_ALL=C ls -A | grep -vx pkg.list)
)
"$compress" -c "$archive" >"$archive.Z" || die "compress failed"
[ -s "$archive.Z" ] || die "compress made no archive"
(cd "$out.new" && split -b "$piece" -a 2 "$archive.Z" pkg_tar.)

# Sizes in KiB, each file in whole 4-KiB blocks, each directory one block.
kib_of() { # paths...
    find "$@" \( -type f -printf 'f %s\n' \) -o \( -type d -printf 'd 0\n' \) |
        awk '$1 == "f" { k += int(($2 + 4095) / 4096) * 4 } $1 == "d" { k += 4 } END { print k + 0 }'
}
(
    cd "$out.new"
    {
        echo disks
        LC_ALL=C ls pkg_tar.*
        echo isize
        echo tsize
        echo end_of_list
    } >disks
    # setup reads the first 4096 bytes of the list; the rest would be lost.
    [ "$(wc -c <disks)" -le 4096 ] ||
        die "the list file would name $(grep -c '^pkg_tar\.' disks) pieces in more than the 4096 bytes setup reads; choose larger pieces"
    installed=$(cd "$tree" && kib_of "$pkg/reloc" "$pkg/root" $(LC_ALL=C ls -A | grep -vx -e pkg.list -e "$pkg"))
    listed=$(awk '$1 != "#" && NF {
            cmd = $1 == "v" ? $4 : $1
            if (cmd == "t" || cmd == "newdir") n++
            for (i = 2; i < NF; i++) if ($i == "bat") n++
        } END { print n + 0 }' "$tree/pkg.list")
    made=$(( (1 + 3 * 2 + 1 + 3 + 5 + 1 + listed) * 4 ))
    echo $((installed + made)) >isize
    echo 0 >tsize # counted below with its final size, which is one block either way
    work_kib=$(( $(kib_of pkg_tar.* disks isize tsize) + $(kib_of "$archive.Z") + $(kib_of "$archive") + $(kib_of "$tree") ))
    echo "$work_kib" >tsize
    chmod 644 disks isize tsize pkg_tar.*
)

if [ -n "$setup" ]; then
    cp "$setup" "$out.new/setup"
    chmod 755 "$out.new/setup"
fi

rm -rf "$out" "$work"
mv "$out.new" "$out"
echo "mkdist: $out: $(ls "$out" | grep -c '^pkg_tar\.') pieces, isize $(cat "$out/isize") KiB, tsize $(cat "$out/tsize") KiB"
